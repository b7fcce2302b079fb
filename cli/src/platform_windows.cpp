// The Windows back end of platform.hpp: names in UTF-16 through the
// wide-character calls, console events in place of signals.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <csignal>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "platform.hpp"

namespace bitstring::platform {

// The C runtime's parser of the command line, which also makes the narrow
// arguments; wildcards are not expanded, as in the narrow start-up.
struct StartupInfo {
    int new_mode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expand_wildcards,
                              StartupInfo* startup);

namespace {

constexpr const char* SEPARATORS = "\\/:";

std::string utf8_from_wide(const wchar_t* text) {
    const std::wstring_view wide(text);
    return utf8_from_utf16(std::u16string(wide.begin(), wide.end()));
}

// The name as the wide-character calls take it: as it is while short, in the
// \\?\ form of its full path when long.
std::wstring wide_name(const std::string& name) {
    const std::u16string utf16 = utf16_from_utf8(name);
    const std::wstring wide(utf16.begin(), utf16.end());
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);  // counts the final null
    if (needed <= LONG_PATH_LENGTH) return wide;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return wide;
    const std::u16string prefixed = long_path_form(std::u16string(full.begin(), full.begin() + length));
    return std::wstring(prefixed.begin(), prefixed.end());
}

// An entry of a place's directory by its whole name.
std::wstring wide_entry(const Place& place, const std::string& entry) {
    return wide_name(place.directory == "." ? entry : place.directory + entry);
}

HANDLE open_for_query(const std::string& name) {
    return CreateFileW(wide_name(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::vector<std::string> program_arguments(int, char**) {
    int count = 0;
    wchar_t** words = nullptr;
    wchar_t** environment = nullptr;
    StartupInfo startup{0};
    std::vector<std::string> arguments;
    if (__wgetmainargs(&count, &words, &environment, 0, &startup) < 0 || words == nullptr) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(utf8_from_wide(words[i]));
    return arguments;
}

std::FILE* open_file(const char* name, const char* mode) {
    const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));  // ASCII
    return _wfopen(wide_name(name).c_str(), wide_mode.c_str());
}

void print_text(std::string_view text) {
    const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (console == nullptr || console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
        std::fwrite(text.data(), 1, text.size(), stdout);  // a file or a pipe: the UTF-8 bytes
        return;
    }
    std::fflush(stdout);  // what the run printed before comes first
    const std::u16string utf16 = utf16_from_utf8(text);
    const std::wstring wide(utf16.begin(), utf16.end());
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

// long is 32 bits on Windows: the 64-bit seek and tell.
bool seek_to(std::FILE* file, std::int64_t offset) { return _fseeki64(file, offset, SEEK_SET) == 0; }
bool seek_to_end(std::FILE* file) { return _fseeki64(file, 0, SEEK_END) == 0; }
std::int64_t tell(std::FILE* file) { return _ftelli64(file); }

std::int64_t known_size(std::FILE* file) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    LARGE_INTEGER size;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size) || size.QuadPart <= 0) return -1;
    return size.QuadPart;
}

// ---------------------------------------------------------------- the temporaries a console event removes

namespace {

// Fixed storage, filled before any event can need it: the handler runs on a
// thread of its own and allocates nothing.
constexpr int MAX_TEMPORARIES = 8;
constexpr std::size_t MAX_WIDE_NAME = 32768;
wchar_t temporary_names[MAX_TEMPORARIES][MAX_WIDE_NAME];
volatile LONG temporary_in_use[MAX_TEMPORARIES];

// Held by the run while it makes a temporary file or changes its files, and
// by the handler before it removes them and ends the process.
SRWLOCK files_lock = SRWLOCK_INIT;

bool remember_temporary(const std::wstring& name) {
    if (name.size() >= MAX_WIDE_NAME) return false;
    for (int i = 0; i < MAX_TEMPORARIES; ++i) {
        if (temporary_in_use[i]) continue;
        std::wmemcpy(temporary_names[i], name.c_str(), name.size() + 1);
        temporary_in_use[i] = 1;
        return true;
    }
    return false;
}

void forget_temporary(const std::wstring& name) {
    for (int i = 0; i < MAX_TEMPORARIES; ++i) {
        if (temporary_in_use[i] && name == temporary_names[i]) temporary_in_use[i] = 0;
    }
}

// The status the process ends with when an event comes while the run waits
// for Enter at its end (wait_for_enter); -1 before then.
volatile LONG status_at_end = -1;

BOOL WINAPI end_on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        AcquireSRWLockExclusive(&files_lock);  // waits while the run changes its files
        for (int i = 0; i < MAX_TEMPORARIES; ++i) {
            if (temporary_in_use[i]) DeleteFileW(temporary_names[i]);
        }
        // At once, as Ctrl+C ends a program: no clean-up of the C runtime,
        // whose locks the interrupted thread may hold.  During the wait at
        // the end everything is written already, and the run's status stays.
        TerminateProcess(GetCurrentProcess(),
                         status_at_end >= 0 ? static_cast<UINT>(status_at_end) : static_cast<UINT>(STATUS_CONTROL_C_EXIT));
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

void handle_signals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    SetConsoleCtrlHandler(end_on_console_event, TRUE);
}

void hold_signals() { AcquireSRWLockExclusive(&files_lock); }
void release_signals() { ReleaseSRWLockExclusive(&files_lock); }

// ---------------------------------------------------------------- the console at the end of a run

namespace {

bool is_console(DWORD stream) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

// Wine runs a program started from a Unix terminal in a console that is
// that terminal, with a hidden window, and the terminal stays when the run
// ends; a console Wine makes for a program of its own has a visible window.
// user32 is loaded only here, so that the programs import no more than
// kernel32 and the C runtime, and only from the system's own folder, never
// from the folder the program or the user's files lie in.
bool in_unix_terminal() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) return false;
    const HWND window = GetConsoleWindow();
    const HMODULE user32 = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const auto is_visible =
        user32 == nullptr ? nullptr : reinterpret_cast<BOOL(WINAPI*)(HWND)>(
                                          reinterpret_cast<void*>(GetProcAddress(user32, "IsWindowVisible")));
    return window == nullptr || is_visible == nullptr || !is_visible(window);
}

// Reads console input up to the end of a line (Enter), or until reading fails.
void read_to_line_end(HANDLE input) {
    wchar_t typed[64];
    DWORD count = 0;
    while (ReadConsoleW(input, typed, 64, &count, nullptr) && count > 0) {
        if (std::wmemchr(typed, L'\n', count) != nullptr || std::wmemchr(typed, L'\r', count) != nullptr) return;
    }
}

}  // namespace

ConsoleFacts console_facts() {
    DWORD processes[2];  // the count is all that matters
    ConsoleFacts facts;
    facts.processes = static_cast<int>(GetConsoleProcessList(processes, 2));
    if (facts.processes == 0) return facts;
    facts.input_is_console = is_console(STD_INPUT_HANDLE);
    facts.output_is_console = is_console(STD_OUTPUT_HANDLE);
    facts.unix_terminal = in_unix_terminal();
    return facts;
}

void wait_for_enter(int status) {
    std::fflush(stdout);  // the prompt comes after everything the run printed
    InterlockedExchange(&status_at_end, status);
    const std::u16string utf16 = utf16_from_utf8(CONSOLE_CLOSE_PROMPT);
    const std::wstring prompt(utf16.begin(), utf16.end());
    DWORD written = 0;
    WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), prompt.data(), static_cast<DWORD>(prompt.size()), &written, nullptr);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    FlushConsoleInputBuffer(input);  // keys pressed during the run do not end the wait
    read_to_line_end(input);
}

// ---------------------------------------------------------------- names and files

namespace {

// The volume and index that tell a file apart from every other one.
struct FileId {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
    bool operator==(const FileId&) const = default;
};

bool id_of_handle(HANDLE handle, FileId& id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

bool id_of(const char* name, FileId& id) {
    const HANDLE handle = open_for_query(name);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = id_of_handle(handle, id);
    CloseHandle(handle);
    return known;
}

Identity identity_of(const FileId& id) {
    return {id.volume, (static_cast<std::uint64_t>(id.high) << 32) | id.low};
}

// A directory's identity by its name ("C:" is the drive's current
// directory, which CreateFileW takes as "C:.").
bool directory_identity(const std::string& directory, Identity& identity) {
    FileId id;
    const std::string name = directory.ends_with(':') ? directory + "." : directory;
    if (!id_of(name.c_str(), id)) return false;
    identity = identity_of(id);
    return true;
}

constexpr DWORD LOCK_OFFSET_HIGH = 0x40000000;  // the byte at 2^62

std::wstring full_name(const char* name) {
    const std::wstring wide = wide_name(name);
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(needed, L'\0');
    const DWORD length = needed == 0 ? 0 : GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    return length == 0 || length >= needed ? wide : full.substr(0, length);
}

bool can_write_existing(const char* name) {
    const HANDLE handle = CreateFileW(wide_name(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}

bool is_directory(const std::string& name) {
    const DWORD attributes = GetFileAttributesW(wide_name(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

FileKind file_kind(const char* name) {
    const HANDLE handle = open_for_query(name);
    if (handle == INVALID_HANDLE_VALUE) return FileKind::missing;
    const DWORD type = GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION info;
    const bool directory = type == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
                           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(handle);
    if (type != FILE_TYPE_DISK) return FileKind::other;  // NUL, CON, a pipe
    return directory ? FileKind::directory : FileKind::regular;
}

bool same_file(const char* a, const char* b) {
    FileId id_a;
    FileId id_b;
    const bool a_exists = id_of(a, id_a);
    const bool b_exists = id_of(b, id_b);
    if (a_exists || b_exists) return a_exists && b_exists && id_a == id_b;
    // Neither exists yet: one entry of one directory, letter case aside.
    return _wcsicmp(full_name(a).c_str(), full_name(b).c_str()) == 0;
}

bool is_standard_output(const char* name) {
    FileId id;
    if (file_kind(name) != FileKind::regular || !id_of(name, id)) return false;
    for (const DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE handle = GetStdHandle(stream);
        FileId stream_id;
        if (GetFileType(handle) == FILE_TYPE_DISK && id_of_handle(handle, stream_id) && stream_id == id) return true;
    }
    return false;
}

OutputKind check_output(const char* name, Place& place) {
    if (*name == '\0') return OutputKind::cannot_create;
    const std::string text(name);
    const std::string prefix = directory_prefix(text, SEPARATORS);
    const std::string entry = text.substr(prefix.size());
    bool exists = false;
    const HANDLE handle = open_for_query(text);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        switch (file_kind(name)) {
        case FileKind::directory:
            return OutputKind::cannot_create;
        case FileKind::other:
            return OutputKind::stream;
        default:
            if (!can_write_existing(name)) return OutputKind::cannot_create;
            exists = true;
        }
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        return OutputKind::cannot_create;  // a missing directory, a name too long or not allowed, ...
    }
    if (entry.empty() || entry == "." || entry == "..") return OutputKind::cannot_create;
    if (!prefix.empty() && !is_directory(prefix)) return OutputKind::cannot_create;
    place = Place{prefix.empty() ? std::string(".") : prefix, entry, exists, -1};
    if (!directory_identity(place.directory, place.directory_identity)) return OutputKind::cannot_create;
    return OutputKind::replace;
}

void release(Place&) {}

std::FILE* create_temporary(const Place& place, bool text, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = temporary_entry(place.entry, _getpid());
        const std::wstring name = wide_entry(place, temporary);
        // Made and noted under the lock, so that a console event finds it.
        AcquireSRWLockExclusive(&files_lock);
        HANDLE handle = INVALID_HANDLE_VALUE;
        DWORD error = ERROR_TOO_MANY_OPEN_FILES;
        if (remember_temporary(name)) {
            // Shared for deletion, so that an event can remove it while it is open.
            handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            error = GetLastError();
            if (handle == INVALID_HANDLE_VALUE) forget_temporary(name);
        }
        ReleaseSRWLockExclusive(&files_lock);
        if (handle == INVALID_HANDLE_VALUE) {
            if (error == ERROR_FILE_EXISTS) continue;
            return nullptr;
        }
        const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), text ? _O_TEXT : 0);
        std::FILE* file = descriptor < 0 ? nullptr : _fdopen(descriptor, text ? "w" : "wb");
        if (file == nullptr) {
            if (descriptor < 0) CloseHandle(handle); else _close(descriptor);
            remove_entry(place, temporary);
        }
        return file;
    }
    return nullptr;
}

bool replace_entry(const Place& place, const std::string& temporary) {
    const std::wstring from = wide_entry(place, temporary);
    const std::wstring to = wide_entry(place, place.entry);
    bool replaced = false;
    if (!place.exists) {
        replaced = MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    } else {
        // ReplaceFileW keeps the old file's security and attributes.  It is
        // given a name for the old file (Wine's refuses to replace without
        // one): should it fail part way, the old file is found there and put
        // back; once it has worked, that name is removed.
        const std::wstring old_file = wide_entry(place, temporary_entry(place.entry, _getpid()));
        if (!remember_temporary(old_file)) return false;
        replaced = ReplaceFileW(to.c_str(), from.c_str(), old_file.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                nullptr);
        const DWORD error = GetLastError();
        if (!replaced && (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)) {
            MoveFileExW(old_file.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        }
        if (DeleteFileW(old_file.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) forget_temporary(old_file);
    }
    if (replaced) forget_temporary(from);
    return replaced;
}

bool remove_entry(const Place& place, const std::string& entry) {
    const std::wstring name = wide_entry(place, entry);
    const bool removed = DeleteFileW(name.c_str());
    // A name that never became a file is forgotten too.
    if (removed || GetLastError() == ERROR_FILE_NOT_FOUND) forget_temporary(name);
    return removed;
}

void keep_entry(const Place& place, const std::string& entry) { forget_temporary(wide_entry(place, entry)); }

// Windows has no flush of a directory: the moves ask for write-through instead.
bool flush_directory(const Place&) { return true; }

std::FILE* second_stream(std::FILE* file) {
    const int descriptor = _dup(_fileno(file));
    if (descriptor < 0) return nullptr;
    std::FILE* second = _fdopen(descriptor, "r+b");
    if (second == nullptr) _close(descriptor);
    return second;
}

// ---------------------------------------------------------------- where a name leads, locks, second names

bool find_place(const char* name, Place& place) {
    const std::string text(name);
    const std::string prefix = directory_prefix(text, SEPARATORS);
    place = Place{prefix.empty() ? std::string(".") : prefix, text.substr(prefix.size()), true, -1};
    return directory_identity(place.directory, place.directory_identity);
}

bool place_is_current(const Place& place) {
    Identity now;
    return directory_identity(place.directory, now) && now == place.directory_identity;
}

EntryMatch entry_match(const Place& place, const std::string& entry, const Identity& identity) {
    FileId id;
    if (!id_of(place.directory == "." ? entry.c_str() : (place.directory + entry).c_str(), id)) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? EntryMatch::other
                                                                                : EntryMatch::unknown;
    }
    return identity_of(id) == identity ? EntryMatch::same : EntryMatch::other;
}

bool identity_of(std::FILE* file, Identity& identity) {
    FileId id;
    if (!id_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), id)) return false;
    identity = identity_of(id);
    return true;
}

void lock_file(std::FILE* file, bool exclusive) {
    // One byte far past any image's end, so that the lock, which Windows
    // enforces on the bytes it covers, keeps no run from reading or writing
    // the image itself.  A shared lock is given up before the exclusive one
    // is waited for, as flock does.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    OVERLAPPED where{};
    where.OffsetHigh = LOCK_OFFSET_HIGH;
    if (exclusive) UnlockFileEx(handle, 0, 1, 0, &where);
    LockFileEx(handle, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &where);
}

bool link_old_file(const Place& place, std::string& backup) {
    const std::wstring existing = wide_entry(place, place.entry);
    for (int attempt = 0; attempt < 100; ++attempt) {
        backup = temporary_entry(place.entry, _getpid());
        const std::wstring name = wide_entry(place, backup);
        AcquireSRWLockExclusive(&files_lock);  // made and noted at once, as a temporary file is
        bool linked = false;
        DWORD error = ERROR_TOO_MANY_OPEN_FILES;
        if (remember_temporary(name)) {
            linked = CreateHardLinkW(name.c_str(), existing.c_str(), nullptr);
            error = GetLastError();
            if (!linked) forget_temporary(name);
        }
        ReleaseSRWLockExclusive(&files_lock);
        if (linked) return true;
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
    }
    backup.clear();
    return false;
}

// ---------------------------------------------------------------- disks and memory

bool flush_to_disk(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return GetFileType(handle) != FILE_TYPE_DISK || FlushFileBuffers(handle);
}

// Large pages need a privilege on Windows that users do not have.
void advise_large_pages(void*, std::size_t) {}

}  // namespace bitstring::platform
