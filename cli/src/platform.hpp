// What differs between the systems the tools run on, behind plain functions.
// The back ends are platform_posix.cpp and platform_windows.cpp (the build
// takes one of them); text.cpp and temporary_names.cpp are shared.
//
// Inside the programs file names are the bytes of the command line.  On
// Windows the command line and the file system speak UTF-16: there the
// arguments are converted to UTF-8 once at the start and every name back to
// UTF-16 where a file is opened or looked at, so that any name Windows allows
// works, whatever the system's code page.  Elsewhere names are bytes and
// pass as given, valid UTF-8 or not.  Every function that opens, creates,
// renames, removes or compares files by name is here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace bitstring::platform {

// The program's arguments, the invocation name first: on Windows the UTF-16
// command line as UTF-8 (split by the C runtime's own rules, as the narrow
// arguments are), elsewhere argv as it is.
std::vector<std::string> program_arguments(int argc, char** argv);

// fopen of a file by its name (_wfopen on Windows).
std::FILE* open_file(const char* name, const char* mode);

// Writes a text that may hold non-ASCII characters (a program name) to
// standard output: on a Windows console as UTF-16, so that the console shows
// every character; redirected, and elsewhere, as its bytes.
void print_text(std::string_view text);

// Seeks to an absolute offset, or to the end; 64-bit offsets everywhere.
bool seek_to(std::FILE* file, std::int64_t offset);
bool seek_to_end(std::FILE* file);
std::int64_t tell(std::FILE* file);

// The size of an open file when the system knows it: a regular file that
// reports more than 0 bytes.  -1 for anything else (a pipe, a device, a file
// of /proc that reports 0 bytes but has content), which is read to its end.
std::int64_t known_size(std::FILE* file);

// What a name stands for, symbolic links followed.  `other` is anything
// else: a device, a FIFO, a terminal.
enum class FileKind { missing, regular, directory, other };
FileKind file_kind(const char* name);

// True when both names stand for one file (the same file on the same
// device), however they are spelt: ./x, dir/../x, symbolic and hard links
// and, on Windows, a different letter case.  Two names of which neither
// exists yet are one file when they name the same entry of the same
// directory; a name that exists is never the same file as one that does not.
bool same_file(const char* a, const char* b);

// True when the name stands for the regular file that this process's
// standard output or standard error writes to (so.bin of `>so.bin`,
// /dev/stdout there, a link to it).  A pipe or a terminal is no such file.
bool is_standard_output(const char* name);

// ---------------------------------------------------------------- output files

// What tells a file apart from every other one: its device and its number
// there (on Windows the volume's serial number and the file's index).
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    bool operator==(const Identity&) const = default;
};

// The identity of an open file; false when the system cannot tell it.
bool identity_of(std::FILE* file, Identity& identity);

// Where an output file goes, found without changing anything: the directory
// of the file the name leads to (symbolic links followed as the system
// follows them) and the name of the entry in it.  On POSIX systems the
// directory is held open and every entry is used relative to it, so that a
// name deep below it works whatever the length of its path.
struct Place {
    std::string directory;  // its name, "." for the current one
    std::string entry;      // the file's name in it
    bool exists = false;    // the entry is an existing regular file
    int descriptor = -1;    // POSIX: the directory, open
    Identity directory_identity;  // of the directory, when the place was found
};

// How an output file can be written.
enum class OutputKind {
    replace,        // a regular file or a new name: a temporary file beside it replaces it
    stream,         // a pipe, a FIFO, a terminal, a device: opened and written directly
    cannot_create,  // "" , a directory, a name too long, a link loop, no write access, ...
};

// Looks at an output name: nothing is opened for writing, created or
// changed, and a FIFO is not opened at all.  For `replace`, `place` is
// filled and must be released.
OutputKind check_output(const char* name, Place& place);
void release(Place& place);

// The place of an existing file, as check_output finds it, without asking
// for a writable directory (the image is written in place).  False when
// its directory cannot be opened.  The place must be released.
bool find_place(const char* name, Place& place);

// True while the place's directory name still leads to the directory found
// then (no other directory renamed over it).
bool place_is_current(const Place& place);

// Whether an entry of the place's directory is still the file of that
// identity: `other` when it is another file or gone, `unknown` when its
// status cannot be read.
enum class EntryMatch { same, other, unknown };
EntryMatch entry_match(const Place& place, const std::string& entry, const Identity& identity);

// An advisory lock on an open file for the rest of the run (or until the
// file is closed): shared while a run reads it, exclusive while one changes
// it, so that runs that meet on one file take turns.  Waits for the lock;
// a lock held shared is given up before the exclusive one is waited for.
// Where the system offers no such lock the run goes on without it.
void lock_file(std::FILE* file, bool exclusive);

// Creates a new file with a unique name in the place's directory
// (".<entry>.<process>-<count>.tmp", the entry cut short where the name
// would pass the system's limit) and opens it for writing (text: the
// platform's line ends).  When the place's entry exists the new file takes
// what the old one has: the owner and group where allowed, the mode with its
// set-id bits, and on Linux the ACL and the extended attributes (on Windows
// the rename itself carries the security settings over); null when any of it
// that limits access or holds data cannot be carried over.  Its name goes to
// `temporary`.  Until it is removed or renamed, a signal that ends the
// process removes it.  Null when it cannot be created.
std::FILE* create_temporary(const Place& place, bool text, std::string& temporary);

// Renames the temporary file over the place's entry in one step: the entry
// shows either its old content or the new one, never a mix, and never goes
// missing.
bool replace_entry(const Place& place, const std::string& temporary);

// Flushes the place's directory to the disk, so that a rename or a removal
// in it lasts; false when the disk reports a failure (the change may be
// lost at a power cut).
bool flush_directory(const Place& place);

// A second name for the place's existing entry, made before the entry is
// replaced so that the old file can be put back: a hard link with a name
// as create_temporary makes them (in `backup`), which a signal that ends
// the process removes.  False where no link can be made (a file system
// without hard links) or none that this run could remove again (another
// user's file in a sticky directory); then `backup` is empty.
bool link_old_file(const Place& place, std::string& backup);

// Removes an entry of the place's directory; false when it cannot.
bool remove_entry(const Place& place, const std::string& entry);

// Leaves an entry made by create_temporary where it is, also when a signal
// ends the process: an old file that could not be put back.
void keep_entry(const Place& place, const std::string& entry);

// A second stream for reading and writing on the open file of an update
// stream, sharing its descriptor's open file (and lock); null when it cannot.
std::FILE* second_stream(std::FILE* file);

// ---------------------------------------------------------------- signals

// Called once at the start of a run.  Every signal that would end the
// process (Ctrl+C, Ctrl+Break and closing the console on Windows) first
// removes the run's temporary files; while the files are held (below) it
// waits until they are released.  SIGPIPE and SIGXFSZ are ignored, so that
// a closed pipe or a file-size limit fails a write, as a full disk does.
void handle_signals();

// From the first change of a run's files until the last one: a signal that
// would end the process waits, so that the files are all old or all new.
// Nothing that may block on the console may happen meanwhile.
void hold_signals();
void release_signals();

// ---------------------------------------------------------------- the console at the end of a run

// What the start of a run finds out about the console it prints to.
struct ConsoleFacts {
    int processes = 0;               // processes attached to the console (0: there is none)
    bool input_is_console = false;   // standard input reads from that console, not from a file or pipe
    bool output_is_console = false;  // standard output writes to it
    bool unix_terminal = false;      // under Wine: the console is the Unix terminal Wine was started from
};

// True when the console was made for this run alone and goes away with it:
// a program started from Explorer (a double-click, a file dropped on it)
// gets a window of its own that closes at once when it ends.  A console that
// was there before (a Command Prompt, a script, a Unix terminal) holds other
// processes or stays, and redirected input or output means a script is
// reading, so none of them ever waits.
constexpr bool console_closes_with_run(const ConsoleFacts& facts) {
    return facts.processes == 1 && facts.input_is_console && facts.output_is_console && !facts.unix_terminal;
}

// The facts of this process's console, looked at once at the start of a
// run: whether the console was made for the run is a question of how it
// started, and nothing that joins the console later (a debugger, a test)
// changes the answer.  On POSIX systems: no console (a terminal is there
// before the run and stays after it).
ConsoleFacts console_facts();

// Called last in a run whose console closes with it, after all its text:
// writes CONSOLE_CLOSE_PROMPT to the console and waits for Enter.  Ctrl+C,
// Ctrl+Break or closing the window end the wait too, and the process then
// ends with `status` all the same.  Does nothing on POSIX systems.
inline constexpr std::string_view CONSOLE_CLOSE_PROMPT = "\r\nPress Enter to close this window.";
void wait_for_enter(int status);

// ---------------------------------------------------------------- disks and memory

// Asks the system to back the memory from `start` on with large pages where
// it has them, so that filling a large block takes a fraction of the page
// faults.  Only a hint: nothing changes when it is not taken.
void advise_large_pages(void* start, std::size_t size);

// Writes out the stream's buffer and flushes the file to the disk.  A file
// that cannot be flushed to a disk (a pipe, a device) only has its buffer
// written out.
bool flush_to_disk(std::FILE* file);

// ---------------------------------------------------------------- names (shared)

// The name of a temporary file beside `entry` for this process, new at each
// call: ".<entry>.<process>-<count>.tmp", with the entry cut short at a
// character boundary so that the whole name stays within `limit` bytes.
std::string temporary_entry(std::string_view entry, int process, std::size_t limit = 255);

// The directory part of a name with its last separator ("" for a bare
// name), and the part after it.  `separators`: "/" on POSIX systems.
std::string directory_prefix(const std::string& name, const char* separators);

// UTF-8 and UTF-16 each way.  A lone surrogate, which Windows allows in
// names, is kept as its three-byte form, so every UTF-16 name comes back as
// it was; a byte that starts no sequence becomes U+FFFD.
std::string utf8_from_utf16(std::u16string_view text);
std::u16string utf16_from_utf8(std::string_view text);

// A Windows path of LONG_PATH_LENGTH characters or more works only in its
// prefixed form (\\?\ before it), which lifts the limit of 260: the prefixed
// form of a full path; \\server\share\... becomes \\?\UNC\server\share\...,
// and a path that has a \\?\ or \\.\ prefix already stays as it is.  The
// prefix also turns off the clean-up of names in the Win32 calls, so the path
// must be full and clean, as GetFullPathNameW makes it.
inline constexpr std::size_t LONG_PATH_LENGTH = 248;  // the limit for a directory's path
std::u16string long_path_form(std::u16string_view full_path);

}  // namespace bitstring::platform
