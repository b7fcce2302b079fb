// Shows under Wine (scripts/test-windows.sh, with a display) when a tool
// waits for Enter at the end of its run.  A Windows program, built there
// with MinGW-w64 apart from the suite:
//
//   console_wait_wine CASE STATUS TOOL.exe [ARGUMENT ...]
//
// starts the tool in the way CASE names and exits 0 when it behaved as it
// must, 1 with a line that says what went wrong, 2 (with the reason) when
// Wine made no working console to show it in.  STATUS is the tool's exit
// status for those arguments, which no wait may change.  An argument
// `@pipe` becomes the name of a pipe that this program writes DATA into
// and closes once the tool has opened it.
//
//   waits       a console of its own, as Explorer starts it: the run's text,
//               then the prompt, and the tool waits until Enter is pressed
//   ctrl-c      the same, ended by Ctrl+C during the wait
//   shared      a console that was there before (this program's), as at a
//               Command Prompt: no prompt, no wait
//   redirected  a console of its own, standard output to a file: no prompt,
//               no wait, and the file holds the text alone
//
// The tool decides at its start whether it will wait.  This program joins
// the tool's console only once the tool has opened the pipe, so that the
// tool has seen its console alone, as it is when Explorer starts it.  A run
// that should end by itself and does not within a minute counts as waiting;
// the limit only bounds a failure.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform.hpp"

namespace {

constexpr DWORD PATIENCE_MS = 60000;

// The prompt's line, without the line end before it (ASCII).
constexpr std::string_view PROMPT_TEXT =
    bitstring::platform::CONSOLE_CLOSE_PROMPT.substr(bitstring::platform::CONSOLE_CLOSE_PROMPT.find_first_not_of("\r\n"));
const std::wstring PROMPT_LINE(PROMPT_TEXT.begin(), PROMPT_TEXT.end());

int failed(const char* what) {
    std::printf("%s\n", what);
    return 1;
}

constexpr std::string_view DATA = "some data to pack, some data to pack\n";
const std::wstring PIPE_NAME = L"\\\\.\\pipe\\console_wait_" + std::to_wstring(GetCurrentProcessId());

// The command line of the tool with its arguments, each in quotes.
std::wstring command_line(int argc, wchar_t** argv) {
    std::wstring line;
    for (int i = 3; i < argc; ++i) {
        const std::wstring argument = std::wstring_view(argv[i]) == L"@pipe" ? PIPE_NAME : argv[i];
        line += (i > 3 ? L" \"" : L"\"") + argument + L"\"";
    }
    return line;
}

// The tool opens the pipe twice, to look at it and to read it: two ends
// wait for it, each gets DATA, and the one it reads from gives it the end of
// the data.  True once both have been opened, so after the tool's start.
bool feed_pipe(const HANDLE (&ends)[2]) {
    for (HANDLE end : ends) {
        if (!ConnectNamedPipe(end, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return false;
    }
    for (HANDLE end : ends) {
        DWORD written = 0;
        WriteFile(end, DATA.data(), static_cast<DWORD>(DATA.size()), &written, nullptr);  // fails on the closed one
        FlushFileBuffers(end);
        CloseHandle(end);
    }
    return true;
}

struct Started {
    PROCESS_INFORMATION process{};
    bool ok = false;
};

// Handles are inherited only with STARTF_USESTDHANDLES: otherwise Wine would
// give the tool this program's standard handles in place of its console's.
Started start(std::wstring line, DWORD flags, const STARTUPINFOW& startup) {
    Started started;
    STARTUPINFOW info = startup;
    const BOOL inherit = (startup.dwFlags & STARTF_USESTDHANDLES) != 0;
    started.ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit, flags, nullptr, nullptr, &info,
                                &started.process) != 0;
    return started;
}

bool ended_by_itself(const Started& run) { return WaitForSingleObject(run.process.hProcess, PATIENCE_MS) == WAIT_OBJECT_0; }

int exit_status(const Started& run) {
    DWORD status = 0;
    GetExitCodeProcess(run.process.hProcess, &status);
    return static_cast<int>(status);
}

HANDLE open_console(const wchar_t* name) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                       OPEN_EXISTING, 0, nullptr);
}

// The text of the console's screen, one line a row, trailing blanks cut.
std::wstring screen_text(HANDLE screen) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen, &info)) return L"";
    std::wstring text;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
        std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(line.size()), COORD{0, row}, &read);
        line.resize(read);
        line.erase(line.find_last_not_of(L' ') + 1);
        text += line + L"\n";
    }
    return text;
}

// True once the prompt ends the screen's text; false when the run ends first.
bool prompt_shown(const Started& run, HANDLE screen, std::wstring& text) {
    for (DWORD waited = 0; waited < PATIENCE_MS; waited += 50) {
        text = screen_text(screen);
        const std::size_t end = text.find_last_not_of(L'\n');
        if (end != std::wstring::npos && text.substr(0, end + 1).ends_with(PROMPT_LINE)) return true;
        if (WaitForSingleObject(run.process.hProcess, 50) == WAIT_OBJECT_0) return false;
    }
    return false;
}

void press_enter(HANDLE input) {
    INPUT_RECORD keys[2]{};
    for (int i = 0; i < 2; ++i) {
        keys[i].EventType = KEY_EVENT;
        keys[i].Event.KeyEvent.bKeyDown = i == 0;
        keys[i].Event.KeyEvent.wRepeatCount = 1;
        keys[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
        keys[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
    }
    DWORD written = 0;
    WriteConsoleInputW(input, keys, 2, &written);
}

// A console of its own, as Explorer gives it; this program joins it to look
// at the screen and to type.  Ends the wait with Enter or with Ctrl+C.
int own_console(const std::wstring& line, int status, bool with_ctrl_c) {
    HANDLE pipe[2];
    for (HANDLE& end : pipe) {
        end = CreateNamedPipeW(PIPE_NAME.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 2, 4096, 4096, 0,
                               nullptr);
        if (end == INVALID_HANDLE_VALUE) return failed("no pipe could be made");
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    Started run = start(line, CREATE_NEW_CONSOLE, startup);
    if (!run.ok) return failed("the tool could not be started");
    if (!feed_pipe(pipe)) return failed("the tool did not open the pipe");
    FreeConsole();  // a process joins one console at most
    for (DWORD waited = 0; !AttachConsole(run.process.dwProcessId); waited += 50) {
        if (waited >= PATIENCE_MS || WaitForSingleObject(run.process.hProcess, 50) == WAIT_OBJECT_0) {
            return failed("the tool ended before its console could be joined: it did not wait");
        }
    }
    const HANDLE screen = open_console(L"CONOUT$");
    const HANDLE input = open_console(L"CONIN$");
    std::wstring text;
    if (!prompt_shown(run, screen, text)) {
        std::printf("its console showed:\n%ls", text.c_str());
        return failed("the tool ended without a prompt: it did not wait");
    }
    const std::size_t prompt_at = text.rfind(PROMPT_LINE);
    if (text.find_first_not_of(L'\n') == prompt_at) return failed("the prompt came without the run's text");
    if (text.substr(0, prompt_at).ends_with(L"\n\n") == false) {
        return failed("the prompt does not stand on a line of its own after the run's text");
    }
    if (WaitForSingleObject(run.process.hProcess, 0) == WAIT_OBJECT_0) return failed("the tool did not wait");
    if (with_ctrl_c) {
        SetConsoleCtrlHandler(nullptr, TRUE);  // the event goes to this program too
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    } else {
        press_enter(input);
    }
    if (!ended_by_itself(run)) return failed("the tool went on waiting");
    if (exit_status(run) != status) {
        std::printf("status %d\n", exit_status(run));
        return failed("the wait changed the exit status");
    }
    return 0;
}

// A console that was there before: this program's own, which the tool shares.
int shared_console(const std::wstring& line, int status) {
    FreeConsole();
    if (!AllocConsole()) return failed("no console could be made");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    Started run = start(line, 0, startup);
    if (!run.ok) return failed("the tool could not be started");
    if (!ended_by_itself(run)) return failed("the tool waited in a shared console");
    std::wstring text = screen_text(open_console(L"CONOUT$"));
    if (text.find(PROMPT_LINE) != std::wstring::npos) return failed("the tool prompted in a shared console");
    if (exit_status(run) != status) return failed("the exit status changed");
    return 0;
}

// A console of its own with standard output to a file, as `start /wait
// tool > file` gives.
int redirected_output(const std::wstring& line, int status) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE file = CreateFileW(L"redirected.out", GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = file;
    startup.hStdError = file;
    Started run = start(line, CREATE_NEW_CONSOLE, startup);
    CloseHandle(file);
    if (!run.ok) return failed("the tool could not be started");
    if (!ended_by_itself(run)) return failed("the tool waited with its output redirected");
    if (exit_status(run) != status) return failed("the exit status changed");
    std::FILE* output = _wfopen(L"redirected.out", L"rb");
    std::string bytes;
    for (int byte; output != nullptr && (byte = std::fgetc(output)) != EOF;) bytes += static_cast<char>(byte);
    if (output != nullptr) std::fclose(output);
    if (bytes.empty()) return failed("the run's text did not go to the file");
    if (bytes.find(PROMPT_TEXT) != std::string::npos) return failed("the prompt went to the file");
    return 0;
}

// Wine makes a console of a program's own that works (reads keys, shows
// text) only when it has a display.
bool consoles_work() {
    FreeConsole();
    DWORD mode = 0;
    const bool works = AllocConsole() && GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode);
    FreeConsole();
    return works;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return failed("usage: console_wait_wine waits|ctrl-c|shared|redirected STATUS TOOL.exe [ARGUMENT ...]");
    const std::wstring_view mode = argv[1];
    const int status = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
    const std::wstring line = command_line(argc, argv);
    if (!consoles_work()) {
        std::printf("skipped: Wine makes no working console of a program's own here (it needs a display)\n");
        return 2;
    }
    if (mode == L"waits") return own_console(line, status, false);
    if (mode == L"ctrl-c") return own_console(line, status, true);
    if (mode == L"shared") return shared_console(line, status);
    if (mode == L"redirected") return redirected_output(line, status);
    return failed("unknown case");
}
