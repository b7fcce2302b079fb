/*
 * Gives the rest of the program one set of calls for names, streams and files, defined once for
 * Windows and once for POSIX, so a change to one branch usually needs its counterpart in the
 * other. Names come in as UTF-8; the Windows calls turn them into UTF-16 each time, the POSIX ones
 * pass the bytes on. A temporary file goes from `create_temporary` through the caller's writing
 * and `flush_to_disk` to `replace_file` or `remove_file`. On that way its name stands in a fixed
 * table shared with the signal handler, which deletes what is still listed when the process is
 * interrupted.
 */
#include "platform.hpp"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace bitstring::platform {

// ---------------------------------------------------------------- names as UTF-8 and UTF-16

namespace {

// Stands in for each malformed sequence, so that decoding goes on instead of failing.
constexpr char32_t REPLACEMENT = 0xFFFD;

// The leading byte carries the length mark and the top bits, each later byte six more bits under
// 10xxxxxx. U+20AC takes three bytes: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C, that is E2 82 AC.
// Surrogates are not refused: a lone one gets the three-byte form that `next_code` reads back.
void append_utf8(std::string& text, char32_t code) {
    const auto byte = [&text](char32_t value) { text += static_cast<char>(static_cast<unsigned char>(value)); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | code >> 6);
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | code >> 12);
        byte(0x80 | (code >> 6 & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | code >> 18);
        byte(0x80 | (code >> 12 & 0x3F));
        byte(0x80 | (code >> 6 & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes the sequence at text[i], moves i past it.  Lone surrogates in their
// three-byte form are taken; overlong forms and values past U+10FFFF are not.
char32_t next_code(std::string_view text, std::size_t& i) {
    // At least one byte is consumed whatever follows, so a loop over the text comes to its end.
    // The caller must pass i < text.size().
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    // The number of bytes that must follow. 0x80 to 0xC1 give -1: continuation bytes, and the two
    // leads that could only begin overlong forms. 0xF5 and above fall through to 2 here, which is
    // why the next line tests for them again.
    const int continuation = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (continuation < 0 || lead > 0xF4) return REPLACEMENT;
    // Keeps the payload bits of the lead: the mask is 0x1F, 0x0F or 0x07 for one, two or three
    // following bytes.
    char32_t code = lead & (0x3F >> continuation);
    for (int k = 0; k < continuation; ++k) {
        // The byte that breaks the sequence is not consumed: it is decoded afresh as the start of
        // the next one, so a cut-off sequence does not swallow the character after it.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return REPLACEMENT;
        code = code << 6 | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    // Indexed by the number of following bytes: a smaller value would have fitted a shorter form.
    // E0 80 80 decodes to 0, below 0x800, and is replaced.
    const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < smallest[continuation] || code > 0x10FFFF) return REPLACEMENT;
    return code;
}

}  // namespace

// Joins surrogate pairs into one code. An unpaired surrogate is kept in its three-byte form, so
// that a Windows name holding one comes back unchanged through `utf16_from_utf8`.
std::string utf8_from_utf16(std::u16string_view text) {
    std::string converted;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (is_high_surrogate(code) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            // Ten bits from each half: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The ++i takes the low half along, so the loop does not meet it again.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        append_utf8(converted, code);
    }
    return converted;
}

// The loop has no step of its own: `next_code` moves i.
std::u16string utf16_from_utf8(std::string_view text) {
    std::u16string converted;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t code = next_code(text, i);
        if (code < 0x10000) {
            converted += static_cast<char16_t>(code);
        } else {
            // The reverse of the joining above: 0x1F600 - 0x10000 = 0xF600, whose top ten bits
            // 0x3D give D83D and whose low ten bits 0x200 give DE00.
            converted += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            converted += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
    return converted;
}

std::u16string long_path_form(std::u16string_view full_path) {
    if (full_path.starts_with(u"\\\\?\\") || full_path.starts_with(u"\\\\.\\")) return std::u16string(full_path);
    // A network path loses its two leading backslashes to the UNC form: \\server\share\x becomes
    // \\?\UNC\server\share\x. This test must come after the one above, whose prefixes also begin
    // with two backslashes.
    if (full_path.starts_with(u"\\\\")) return u"\\\\?\\UNC\\" + std::u16string(full_path.substr(2));
    return u"\\\\?\\" + std::u16string(full_path);
}

// ---------------------------------------------------------------- names

namespace {

#ifdef _WIN32
// The colon counts too: in "C:rom.bin" the directory part is "C:", so a name built beside it stays
// on that drive.
constexpr const char* SEPARATORS = "\\/:";
#else
constexpr const char* SEPARATORS = "/";
#endif

// The directory part of a name with its last separator ("" for a bare name),
// and the part after it.
std::string directory_prefix(const std::string& name) {
    // The separator stays in the result, so that appending a file name needs none: "a/b.bin" gives
    // "a/". With no separator the whole name is the file part.
    const std::size_t end = name.find_last_of(SEPARATORS);
    return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

std::string file_part(const std::string& name) { return name.substr(directory_prefix(name).size()); }

// ".<name>.<process>-<count>.tmp" beside the name; the count makes each
// name of one run new.  A long file name is shortened so that the
// temporary one stays within the usual 255-byte limit.
std::string temporary_name_beside(const std::string& name, int process) {
    // Staying in the directory of the target keeps the later rename within one file system.
    // Counting up on every call gives a retry a new name, even when the process number and the
    // target are the same.
    static unsigned count = 0;
    const std::string prefix = directory_prefix(name);
    const std::string base = file_part(name).substr(0, 200);
    return prefix + "." + base + "." + std::to_string(process) + "-" + std::to_string(++count) + ".tmp";
}

}  // namespace

// ---------------------------------------------------------------- signals

namespace {

// The temporary files that a SIGINT or SIGTERM removes before the process
// ends.  Fixed storage: the handler must not touch the heap.
constexpr int MAX_TEMPORARIES = 4;
// Includes the final null, so the longest name held has 4095 bytes.
constexpr std::size_t MAX_TEMPORARY_NAME = 4096;
// A slot's text means something only while its flag in `temporary_in_use` is set.
char temporary_names[MAX_TEMPORARIES][MAX_TEMPORARY_NAME];
// The type that a signal handler may read while the main flow changes it.
volatile std::sig_atomic_t temporary_in_use[MAX_TEMPORARIES];

// Defined separately in the Windows and the POSIX branch below; the shared table code needs them
// here.
void remove_now(const char* name);
void install_signal_handlers();

// Called from the signal handler. The flags stay set, as the process ends right after.
void remove_temporaries() {
    for (int i = 0; i < MAX_TEMPORARIES; ++i) {
        if (temporary_in_use[i]) remove_now(temporary_names[i]);
    }
}

// Called before the file is created, so that there is no moment at which the file exists and a
// signal would leave it behind. A name that is too long, or one that finds no free slot, is not
// listed; the file is then still made, but a signal does not remove it.
void remember_temporary(const std::string& name) {
    install_signal_handlers();
    if (name.size() >= MAX_TEMPORARY_NAME) return;
    for (int i = 0; i < MAX_TEMPORARIES; ++i) {
        if (temporary_in_use[i]) continue;
        // The name first, the flag after it: a signal between the two finds the slot unused rather
        // than a half-copied name.
        std::memcpy(temporary_names[i], name.c_str(), name.size() + 1);
        temporary_in_use[i] = 1;
        return;
    }
}

// To be called once the file is gone or has become the target; a name that was never listed
// changes nothing.
void forget_temporary(const char* name) {
    for (int i = 0; i < MAX_TEMPORARIES; ++i) {
        if (temporary_in_use[i] && std::strcmp(temporary_names[i], name) == 0) temporary_in_use[i] = 0;
    }
}

}  // namespace

#ifdef _WIN32
// ================================================================ Windows

// The C runtime's parser of the command line, which also makes the narrow
// arguments; wildcards are not expanded, as in the narrow start-up.
struct StartupInfo {
    int new_mode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expand_wildcards,
                              StartupInfo* startup);

namespace {

// wchar_t is a 16-bit unit on Windows, so the characters are copied one for one.
std::string utf8_from_wide(const wchar_t* text) {
    const std::wstring_view wide(text);
    return utf8_from_utf16(std::u16string(wide.begin(), wide.end()));
}

// The name as the wide-character calls take it: as it is while short, in the
// \\?\ form of its full path when long.
std::wstring wide_name(const char* name) {
    const std::u16string utf16 = utf16_from_utf8(name);
    const std::wstring wide(utf16.begin(), utf16.end());
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);  // counts the final null
    // Also the way out when the call fails and returns 0: the name goes on as given, and the call
    // that uses it reports the error.
    if (needed <= LONG_PATH_LENGTH) return wide;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    // On success the length excludes the final null and so is below `needed`. A larger one means
    // that the path has grown since the first call, for instance through a change of the current
    // directory.
    if (length == 0 || length >= needed) return wide;
    const std::u16string prefixed = long_path_form(std::u16string(full.begin(), full.begin() + length));
    return std::wstring(prefixed.begin(), prefixed.end());
}

}  // namespace

// The arguments of main are ignored: they have passed through the system's code page, which loses
// characters it does not have. The wide ones are fetched instead; when that fails the list is
// empty, without even the invocation name.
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

std::filesystem::path path_from_utf8(const char* name) { return std::filesystem::path(wide_name(name)); }

std::FILE* open_file(const char* name, const char* mode) {
    const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));  // ASCII
    return _wfopen(wide_name(name).c_str(), wide_mode.c_str());
}

void print_text(std::string_view text) {
    const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode succeeds on a console only, which tells it from a file or a pipe.
    if (console == nullptr || console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
        std::fwrite(text.data(), 1, text.size(), stdout);  // a file or a pipe: the UTF-8 bytes
        return;
    }
    // WriteConsoleW goes past the buffer of stdout, so text still waiting there would otherwise
    // appear after this one.
    std::fflush(stdout);  // what the run printed before comes first
    const std::u16string utf16 = utf16_from_utf8(text);
    const std::wstring wide(utf16.begin(), utf16.end());
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

// long is 32 bits on Windows: the 64-bit seek and tell.
bool seek_to(std::FILE* file, std::int64_t offset) { return _fseeki64(file, offset, SEEK_SET) == 0; }
bool seek_to_end(std::FILE* file) { return _fseeki64(file, 0, SEEK_END) == 0; }
// -1 when the position cannot be told, which no size compares equal to.
std::int64_t tell(std::FILE* file) { return _ftelli64(file); }

namespace {

void remove_now(const char* name) { DeleteFileW(wide_name(name).c_str()); }

void end_on_signal(int signal_number) {
    remove_temporaries();
    // The default action goes back before the raise, which then ends the process instead of
    // entering this handler again.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void install_signal_handlers() {
    // Reached for every temporary file, but the handlers are set just once.
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::signal(SIGINT, end_on_signal);
    std::signal(SIGTERM, end_on_signal);
}

// The volume and index that tell a file apart from every other one.
struct FileId {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
    bool operator==(const FileId&) const = default;
};

// False for a handle without file information, such as a console; id is then left as it was.
bool id_of_handle(HANDLE handle, FileId& id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

bool id_of(const char* name, FileId& id) {
    // Access 0 asks for neither reading nor writing, and all sharing is allowed, so a file in use
    // elsewhere can still be identified. FILE_FLAG_BACKUP_SEMANTICS is what lets a directory be
    // opened.
    const HANDLE handle = CreateFileW(wide_name(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = id_of_handle(handle, id);
    CloseHandle(handle);
    return known;
}

std::wstring full_name(const char* name) {
    const std::wstring wide = wide_name(name);
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(needed, L'\0');
    const DWORD length = needed == 0 ? 0 : GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    // Cuts off the final null, which `needed` counted; when the path cannot be had, the name as
    // converted is used.
    return length == 0 || length >= needed ? wide : full.substr(0, length);
}

}  // namespace

FileKind file_kind(const char* name) {
    const HANDLE handle = CreateFileW(wide_name(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Any failure to open counts as missing.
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
    // Two names of one file, such as hard links, have the same id. When just one of the names
    // exists they cannot mean the same file.
    if (a_exists || b_exists) return a_exists && b_exists && id_a == id_b;
    // Neither exists yet: one entry of one directory, letter case aside.
    return _wcsicmp(full_name(a).c_str(), full_name(b).c_str()) == 0;
}

bool is_standard_output(const char* name) {
    FileId id;
    if (!id_of(name, id)) return false;
    // Standard error counts as well as standard output. The ids are compared, so a file that a
    // stream was redirected to is recognised under its ordinary name.
    for (const DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        FileId stream_id;
        if (id_of_handle(GetStdHandle(stream), stream_id) && stream_id == id) return true;
    }
    return false;
}

// Links are not followed here: the name stands for itself.
std::string final_target(const char* name) { return name; }

bool can_write_existing(const char* name) {
    // OPEN_EXISTING neither creates nor empties the file, so asking leaves its content as it was.
    const HANDLE handle = CreateFileW(wide_name(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}

// Sets `name` to the last name tried even when it returns null, so a name that is not empty does
// not mean that a file exists. On success the caller owns the stream and must end with
// `replace_file` or `remove_file`, which also take the name off the signal table.
std::FILE* create_temporary(const char* beside, bool text, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporary_name_beside(beside, _getpid());
        remember_temporary(name);
        // Shared for deletion, so that a signal can remove it while it is open.
        const HANDLE handle = CreateFileW(wide_name(name.c_str()).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            forget_temporary(name.c_str());
            // CREATE_NEW refuses a name that exists, so no file is overwritten; the next attempt
            // has a higher count. Other errors would only repeat.
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return nullptr;
        }
        // From here the descriptor owns the handle. _O_TEXT makes the stream write each "\n" as
        // "\r\n".
        const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), text ? _O_TEXT : 0);
        std::FILE* file = descriptor < 0 ? nullptr : _fdopen(descriptor, text ? "w" : "wb");
        if (file == nullptr) {
            // Exactly one of the two is closed: _close also closes the handle under the
            // descriptor, so closing both would release the handle twice.
            if (descriptor < 0) CloseHandle(handle); else _close(descriptor);
            remove_file(name.c_str());
        }
        return file;
    }
    return nullptr;
}

bool flush_to_disk(std::FILE* file) {
    // The C buffer must reach the system first, or the flush below would miss its bytes.
    if (std::fflush(file) != 0) return false;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    // Only a file on a disk can be flushed further; a pipe or a console is done after fflush.
    return GetFileType(handle) != FILE_TYPE_DISK || FlushFileBuffers(handle);
}

bool replace_file(const char* from, const char* to) {
    const bool replaced = MoveFileExW(wide_name(from).c_str(), wide_name(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    // Only after success: when the move fails, the temporary file is still there and a signal must
    // still remove it.
    if (replaced) forget_temporary(from);
    return replaced;
}

bool remove_file(const char* name) {
    const bool removed = DeleteFileW(wide_name(name).c_str());
    if (removed) forget_temporary(name);
    return removed;
}

// Large pages need a privilege on Windows that users do not have.
void advise_large_pages(void*, std::size_t) {}

#else
// ================================================================ POSIX

std::vector<std::string> program_arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::filesystem::path path_from_utf8(const char* name) { return std::filesystem::path(name); }

std::FILE* open_file(const char* name, const char* mode) { return std::fopen(name, mode); }

void print_text(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

bool seek_to(std::FILE* file, std::int64_t offset) {
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}
bool seek_to_end(std::FILE* file) { return std::fseek(file, 0, SEEK_END) == 0; }
// ftell's -1 on failure is passed on as it is.
std::int64_t tell(std::FILE* file) { return static_cast<std::int64_t>(std::ftell(file)); }

namespace {

void remove_now(const char* name) { ::unlink(name); }

// The directory a name lies in, as a name that can be opened.
std::string directory_of(const std::string& name) {
    // The prefix is empty for a bare name, and an empty string cannot be opened as a directory.
    // For "/x" it is "/", the root itself.
    const std::string prefix = directory_prefix(name);
    return prefix.empty() ? std::string(".") : prefix;
}

extern "C" void end_on_signal(int signal_number) {
    remove_temporaries();
    ::raise(signal_number);  // the default action now: the process ends as the signal says
}

void install_signal_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (const int signal_number : {SIGINT, SIGTERM}) {
        struct sigaction action {};
        action.sa_handler = end_on_signal;
        // The handler is reset as it is entered, which is what the raise in `end_on_signal` relies
        // on. The cast is there because the constant can be an unsigned value with the top bit
        // set, while the field is an int.
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        sigemptyset(&action.sa_mask);
        struct sigaction previous {};
        // A signal the process was started with ignored (a background job's
        // SIGINT) stays ignored.
        if (::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal_number, &action, nullptr);
    }
}

// An inode number is unique only within its device, so both are compared.
bool same_identity(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Follows links: the status is that of the file at the end, and a link that leads nowhere counts
// as missing.
bool stat_of(const std::string& name, struct stat& status) { return ::stat(name.c_str(), &status) == 0; }

}  // namespace

FileKind file_kind(const char* name) {
    struct stat status;
    if (!stat_of(name, status)) return FileKind::missing;
    if (S_ISREG(status.st_mode)) return FileKind::regular;
    return S_ISDIR(status.st_mode) ? FileKind::directory : FileKind::other;
}

bool same_file(const char* a, const char* b) {
    struct stat status_a;
    struct stat status_b;
    const bool a_exists = stat_of(a, status_a);
    const bool b_exists = stat_of(b, status_b);
    if (a_exists || b_exists) return a_exists && b_exists && same_identity(status_a, status_b);
    // Neither exists yet: the same entry of the same directory.
    const std::string target_a = final_target(a);
    const std::string target_b = final_target(b);
    // The two statuses are filled again, now with the directories, so "out.bin" and "./out.bin"
    // agree although their texts differ. Links are resolved first, because a link to a file not
    // yet made stands for that file.
    return file_part(target_a) == file_part(target_b) && stat_of(directory_of(target_a), status_a) &&
           stat_of(directory_of(target_b), status_b) && same_identity(status_a, status_b);
}

bool is_standard_output(const char* name) {
    struct stat named;
    if (!stat_of(name, named)) return false;
    for (const int descriptor : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream;
        if (::fstat(descriptor, &stream) == 0 && same_identity(stream, named)) return true;
    }
    return false;
}

// Follows links in the last part of the name, also to a target that does not exist yet: lstat
// fails on it and its name is the result. Replacing by that name leaves the link itself in place.
std::string final_target(const char* name) {
    std::string current = name;
    for (int hop = 0; hop < 40; ++hop) {  // a loop of links ends here
        struct stat status;
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        char target[4096];
        const ssize_t size = ::readlink(current.c_str(), target, sizeof target);
        // A result that fills the buffer may have been cut short, so the link is kept unresolved
        // rather than followed to a wrong name.
        if (size <= 0 || static_cast<std::size_t>(size) >= sizeof target) break;
        const std::string link(target, static_cast<std::size_t>(size));
        // A relative target counts from the directory of the link, not the current one: "a/link"
        // pointing to "b.bin" gives "a/b.bin".
        current = link.front() == '/' ? link : directory_prefix(current) + link;
    }
    return current;
}

bool can_write_existing(const char* name) {
    const int descriptor = ::open(name, O_WRONLY | O_CLOEXEC);  // no O_CREAT, no O_TRUNC
    if (descriptor < 0) return false;
    ::close(descriptor);
    return true;
}

std::FILE* create_temporary(const char* beside, bool /*text: the same bytes here*/, std::string& name) {
    struct stat existing;
    // Replacing a file puts a new one in its place, so the owner and mode of the old one are
    // copied to the temporary file. Without an old regular file, the new one has 0666 less the
    // umask.
    const bool keep_mode = stat_of(beside, existing) && S_ISREG(existing.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporary_name_beside(beside, static_cast<int>(::getpid()));
        remember_temporary(name);
        // O_EXCL fails on a name that exists, even as a link, so nothing already there is opened
        // or written through.
        const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            forget_temporary(name.c_str());
            // errno is still the one from open: `forget_temporary` only compares strings and
            // clears flags.
            if (errno == EEXIST) continue;
            return nullptr;
        }
        bool ready = true;
        if (keep_mode) {
            // The owner first (allowed for root, or a group the user is in),
            // since a change of owner clears the set-id bits; then the mode.
            [[maybe_unused]] const int owner_kept = ::fchown(descriptor, existing.st_uid, existing.st_gid);
            // The mask drops the file type: 0100644 becomes 0644. Unlike the mode given to open,
            // this one is not cut by the umask. A failure gives the file up, since it would
            // replace the old one with other permissions.
            ready = ::fchmod(descriptor, existing.st_mode & 07777) == 0;
        }
        // On success the stream owns the descriptor, and fclose closes it; only on failure is it
        // closed here.
        std::FILE* file = ready ? ::fdopen(descriptor, "wb") : nullptr;
        if (file == nullptr) {
            ::close(descriptor);
            remove_file(name.c_str());
        }
        return file;
    }
    return nullptr;
}

bool flush_to_disk(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
    // EINVAL: a file that cannot be synchronised (a pipe, a device).
    return ::fsync(::fileno(file)) == 0 || errno == EINVAL;
}

bool replace_file(const char* from, const char* to) {
    // rename swaps the entry in one step: whoever opens `to` finds the old file or the new one,
    // not a part. Both names must lie on one file system, which `temporary_name_beside` sees to by
    // using the same directory.
    if (::rename(from, to) != 0) return false;
    forget_temporary(from);
    // The new directory entry to the disk too; a directory that cannot be
    // opened or synchronised changes nothing of the result.
    const int directory = ::open(directory_of(to).c_str(), O_RDONLY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return true;
}

bool remove_file(const char* name) {
    if (::unlink(name) != 0) return false;
    // A file that could not be removed stays listed, so that a signal tries again.
    forget_temporary(name);
    return true;
}

void advise_large_pages([[maybe_unused]] void* start, [[maybe_unused]] std::size_t size) {
#ifdef MADV_HUGEPAGE
    // Whole pages only; a hint, so a refusal changes nothing.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down, so memory beside the block is left alone. With
    // pages of 4096 bytes, 0x3000 bytes from 0x1234 give 0x2000 to 0x4000, two pages. A block that
    // holds no whole page gives end <= begin and no call.
    const auto begin = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + size) / page * page;
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

#endif

}  // namespace bitstring::platform
