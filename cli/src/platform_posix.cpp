// The POSIX back end of platform.hpp (Linux, the BSDs, macOS, and the web
// build's Emscripten).
#include <fcntl.h>
#if __has_include(<sys/file.h>)
#include <sys/file.h>  // flock
#endif
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform.hpp"

#if __has_include(<linux/fs.h>)
#include <linux/fs.h>  // the flags of a directory that allows no rename (chattr +a, +i)
#endif
// The extended attributes (and the ACL among them) are copied where the C
// library has the Linux calls and links them, as the build finds out
// (BITSTRING_LINUX_XATTR_CALLS): Linux.  macOS's calls take an extra options
// argument, the BSDs have <sys/extattr.h> instead, and Emscripten declares
// the calls without defining them: there nothing is copied but the owner and
// the mode.
#if defined(BITSTRING_LINUX_XATTR_CALLS) && __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#endif

namespace bitstring::platform {

std::vector<std::string> program_arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::FILE* open_file(const char* name, const char* mode) { return std::fopen(name, mode); }

void print_text(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

bool seek_to(std::FILE* file, std::int64_t offset) {
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}
bool seek_to_end(std::FILE* file) { return std::fseek(file, 0, SEEK_END) == 0; }
std::int64_t tell(std::FILE* file) { return static_cast<std::int64_t>(std::ftell(file)); }

std::int64_t known_size(std::FILE* file) {
    struct stat status;
    if (::fstat(::fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return -1;
    return static_cast<std::int64_t>(status.st_size);
}

namespace {

constexpr const char* SEPARATORS = "/";

bool same_identity(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool stat_of(const std::string& name, struct stat& status) { return ::stat(name.c_str(), &status) == 0; }

Identity identity_from(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The directory a name lies in, as a name that can be opened.
std::string directory_of(const std::string& name) {
    const std::string prefix = directory_prefix(name, SEPARATORS);
    return prefix.empty() ? std::string(".") : prefix;
}

std::string file_part(const std::string& name) { return name.substr(directory_prefix(name, SEPARATORS).size()); }

// The name of the file a chain of symbolic links ends at (which need not
// exist); the name itself when it is no link.  The system's own lookup has
// told already that the chain ends within its limit.  Empty when a link of
// the chain cannot be read: the name would otherwise stand for the link
// itself, which a rename would replace by a file.
std::string final_target(const char* name) {
    std::string current = name;
    for (int hop = 0; hop < 64; ++hop) {
        struct stat status;
        if (::lstat(current.c_str(), &status) != 0) return errno == ENOENT ? current : std::string();
        if (!S_ISLNK(status.st_mode)) break;
        char target[4096];
        const ssize_t size = ::readlink(current.c_str(), target, sizeof target);
        if (size <= 0 || static_cast<std::size_t>(size) >= sizeof target) return {};
        const std::string link(target, static_cast<std::size_t>(size));
        current = link.front() == '/' ? link : directory_prefix(current, SEPARATORS) + link;
    }
    return current;
}

// True when an existing file can be opened for writing; nothing is created,
// emptied or changed.
bool can_write_existing(const char* name) {
    const int descriptor = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);  // no O_CREAT, no O_TRUNC
    if (descriptor < 0) return false;
    ::close(descriptor);
    return true;
}

int open_directory(const std::string& name) {
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
    // A directory that may be written but not listed.
    if (descriptor < 0 && errno == EACCES) return ::open(name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    return descriptor;
}

// True when the directory's flags forbid renaming or removing its entries
// (append-only or immutable): a temporary file made there could neither
// replace the name nor be removed again.
bool forbids_renames([[maybe_unused]] int directory) {
#if defined(FS_IOC_GETFLAGS) && defined(FS_APPEND_FL) && defined(FS_IMMUTABLE_FL)
    int flags = 0;
    return ::ioctl(directory, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
#else
    return false;
#endif
}

}  // namespace

// ---------------------------------------------------------------- the temporaries a signal removes

namespace {

// Fixed storage: a signal handler must not touch the heap.
struct Temporary {
    int directory;
    char entry[256];
};
constexpr int MAX_TEMPORARIES = 8;
Temporary temporaries[MAX_TEMPORARIES];
volatile std::sig_atomic_t temporary_in_use[MAX_TEMPORARIES];

bool remember_temporary(int directory, const std::string& entry) {
    if (entry.size() >= sizeof temporaries[0].entry) return false;
    for (int i = 0; i < MAX_TEMPORARIES; ++i) {
        if (temporary_in_use[i]) continue;
        temporaries[i].directory = directory;
        std::memcpy(temporaries[i].entry, entry.c_str(), entry.size() + 1);
        temporary_in_use[i] = 1;
        return true;
    }
    return false;
}

void forget_temporary(int directory, const std::string& entry) {
    for (int i = 0; i < MAX_TEMPORARIES; ++i) {
        if (temporary_in_use[i] && temporaries[i].directory == directory && entry == temporaries[i].entry) {
            temporary_in_use[i] = 0;
        }
    }
}

void remove_temporaries() {
    for (int i = 0; i < MAX_TEMPORARIES; ++i) {
        if (temporary_in_use[i]) ::unlinkat(temporaries[i].directory, temporaries[i].entry, 0);
    }
}

// Every signal whose default action ends the process and that a process can
// catch.
sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1,
                                    SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS}) {
        sigaddset(&set, signal_number);
    }
#ifdef SIGIO
    sigaddset(&set, SIGIO);
#endif
#ifdef SIGPWR
    sigaddset(&set, SIGPWR);
#endif
#ifdef SIGSTKFLT
    sigaddset(&set, SIGSTKFLT);
#endif
#ifdef SIGRTMIN
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) sigaddset(&set, signal_number);
#endif
    return set;
}

extern "C" void end_on_signal(int signal_number) {
    remove_temporaries();
    // The default action is back (SA_RESETHAND); the signal waits until the
    // handler returns, and then ends the process as it would have.
    ::raise(signal_number);
}

sigset_t signals_before_hold;

}  // namespace

void handle_signals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    ::sigaction(SIGXFSZ, &ignore, nullptr);

    const sigset_t ending = ending_signals();
    struct sigaction action {};
    action.sa_handler = end_on_signal;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    action.sa_mask = ending;  // no second handler while the first removes files
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (sigismember(&ending, signal_number) != 1) continue;
        struct sigaction previous {};
        // A signal the process was started with ignored (nohup's SIGHUP, a
        // background job's SIGINT) stays ignored.
        if (::sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal_number, &action, nullptr);
    }
}

void hold_signals() {
    const sigset_t ending = ending_signals();
    ::sigprocmask(SIG_BLOCK, &ending, &signals_before_hold);
}

void release_signals() { ::sigprocmask(SIG_SETMASK, &signals_before_hold, nullptr); }

// ---------------------------------------------------------------- the console at the end of a run

// A terminal is there before the run and stays after it: nothing to wait for.
ConsoleFacts console_facts() { return {}; }
void wait_for_enter(int) {}

// ---------------------------------------------------------------- names and files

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
    if (target_a.empty() || target_b.empty()) return false;
    return file_part(target_a) == file_part(target_b) && stat_of(directory_of(target_a), status_a) &&
           stat_of(directory_of(target_b), status_b) && same_identity(status_a, status_b);
}

bool is_standard_output(const char* name) {
    struct stat named;
    if (!stat_of(name, named) || !S_ISREG(named.st_mode)) return false;
    for (const int descriptor : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream;
        if (::fstat(descriptor, &stream) == 0 && same_identity(stream, named)) return true;
    }
    return false;
}

OutputKind check_output(const char* name, Place& place) {
    if (*name == '\0') return OutputKind::cannot_create;
    struct stat named;
    const bool exists = stat_of(name, named);
    if (exists) {
        if (S_ISDIR(named.st_mode)) return OutputKind::cannot_create;
        if (!S_ISREG(named.st_mode)) return OutputKind::stream;
        if (!can_write_existing(name)) return OutputKind::cannot_create;
    } else if (errno != ENOENT) {
        return OutputKind::cannot_create;  // a link loop, a name too long, a part that is no directory, ...
    }
    // A link to a file that exists must lead to the file its text names (not
    // so for /proc/self/fd/N of a deleted file, say, which no rename can
    // replace).
    const std::string target = final_target(name);
    if (target.empty()) return OutputKind::cannot_create;
    struct stat at_target;
    if (exists && target != name && !(stat_of(target, at_target) && same_identity(at_target, named))) {
        return OutputKind::cannot_create;
    }
    const std::string entry = file_part(target);
    if (entry.empty() || entry == "." || entry == "..") return OutputKind::cannot_create;
    const std::string directory = directory_of(target);
    const int descriptor = open_directory(directory);
    if (descriptor < 0) return OutputKind::cannot_create;
    // The temporary file is made in the directory, for a new name and an
    // existing one alike.
    if (::faccessat(descriptor, ".", W_OK | X_OK, AT_EACCESS) != 0 || forbids_renames(descriptor)) {
        ::close(descriptor);
        return OutputKind::cannot_create;
    }
    struct stat held;
    if (::fstat(descriptor, &held) != 0) {
        ::close(descriptor);
        return OutputKind::cannot_create;
    }
    place = Place{directory, entry, exists, descriptor, identity_from(held)};
    return OutputKind::replace;
}

void release(Place& place) {
    if (place.descriptor >= 0) ::close(place.descriptor);
    place.descriptor = -1;
}

namespace {

// True when an error says the file system has no such call at all (a FUSE
// mount that answers ENOSYS, a FAT or phone mount that supports no chmod):
// ENOSYS, ENOTSUP and EOPNOTSUPP (one value on Linux, two elsewhere).  Not
// EPERM or EACCES: those refuse one change that the system does have, and
// the run fails rather than leave it undone.
bool not_supported(int error) {
    return error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// The old file's owner and group, where allowed: both (root), else the
// group alone (a group the user is in).  A user who may not give a file
// away becomes the new file's owner, as with any file they create.
void take_owner(int file, const struct stat& old) {
    if (::fchown(file, old.st_uid, old.st_gid) == 0) return;
    [[maybe_unused]] const int group_kept = ::fchown(file, static_cast<uid_t>(-1), old.st_gid);
}

// What this process may do with the old file (read 4, write 2, execute 1),
// its ACL counted, as the owner's bits of a mode.
mode_t access_to(const Place& place) {
    mode_t bits = 0;
    for (const auto& [test, bit] : {std::pair<int, mode_t>{R_OK, S_IRUSR}, std::pair<int, mode_t>{W_OK, S_IWUSR},
                                    std::pair<int, mode_t>{X_OK, S_IXUSR}}) {
        if (::faccessat(place.descriptor, place.entry.c_str(), test, AT_EACCESS) == 0) bits |= bit;
    }
    return bits;
}

// The old file's mode with its set-id bits, less what it would give a new
// owner or group that the old file did not: a user who may not give the new
// file away owns it, and gets the owner's bits only as far as the old file
// let them; where the group could not be kept either, the user's group gets
// no more than the old file's other users had.  The set-id bits of an owner
// or group not kept go.
mode_t mode_for(const Place& place, const struct stat& old, const struct stat& now) {
    constexpr mode_t OWNER_BITS = S_ISUID | S_IRWXU;
    constexpr mode_t GROUP_BITS = S_ISGID | S_IRWXG;
    mode_t mode = old.st_mode & 07777;
    if (now.st_uid != old.st_uid) mode = (mode & ~OWNER_BITS) | (mode & access_to(place));
    if (now.st_gid != old.st_gid) mode = (mode & ~GROUP_BITS) | (mode & (old.st_mode & S_IRWXO) << 3);
    return mode;
}

// The mode, after the owner (a change of owner clears the set-id bits).  A
// file system without chmod leaves the mode the file was created with, which
// was no wider than the old one's.
bool take_mode(int file, mode_t mode) { return ::fchmod(file, mode) == 0 || not_supported(errno); }

#ifdef BITSTRING_LINUX_XATTR_CALLS

constexpr const char* ACL_ATTRIBUTE = "system.posix_acl_access";
// A file's capabilities, which the system removes from a file when it is
// written, as the new file is once it is made: they cannot be kept.
constexpr std::string_view CAPABILITY_ATTRIBUTE = "security.capability";

// The names of a file's extended attributes, each ending in a null; empty
// when the file system keeps none.  False when they cannot be read.
bool attribute_names(int file, std::vector<char>& names) {
    for (;;) {
        names.clear();
        const ssize_t size = ::flistxattr(file, nullptr, 0);
        if (size < 0) return not_supported(errno);
        if (size == 0) return true;
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(file, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;  // ERANGE: the list grew meanwhile
    }
}

enum class Lookup { found, missing, failed };

// The value of one attribute.
Lookup attribute_value(int file, const char* name, std::vector<char>& value) {
    for (;;) {
        value.clear();
        const ssize_t size = ::fgetxattr(file, name, nullptr, 0);
        if (size < 0) return errno == ENODATA ? Lookup::missing : Lookup::failed;
        if (size == 0) return Lookup::found;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(file, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return Lookup::found;
        }
        // ERANGE: the value grew meanwhile; ENODATA: it has gone.
        if (errno != ERANGE) return errno == ENODATA ? Lookup::missing : Lookup::failed;
    }
}

bool is_security_label(std::string_view name) { return name.starts_with("security."); }

// Gives the new file one attribute of the old one.  Where the system
// refuses, the new file may still do: when it holds the same value anyway,
// or when the name is a security label that the system's policy gave the
// new file a value of its own for (security.selinux), which no user may
// choose.  Anything else would leave the new file with less data or more
// access than the old one.
bool take_attribute(int file, const char* name, const std::vector<char>& value) {
    if (::fsetxattr(file, name, value.data(), value.size(), 0) == 0) return true;
    std::vector<char> now;
    const Lookup lookup = attribute_value(file, name, now);
    if (lookup == Lookup::found && now == value) return true;
    return lookup == Lookup::found && is_security_label(name);
}

bool has_name(const std::vector<char>& names, std::string_view wanted) {
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        if (wanted == names.data() + at) return true;
    }
    return false;
}

// Every extended attribute of the old file on the new one, the ACL among
// them: set after the mode, the ACL sets the group bits to its mask again.
// A new file that took an ACL from its directory's default ACL, where the
// old file had none, loses it, for its named entries would give access that
// the old file did not.
bool take_attributes(int file, int old_file) {
    std::vector<char> names;
    if (!attribute_names(old_file, names)) return false;
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        if (name == CAPABILITY_ATTRIBUTE) return false;
        const Lookup lookup = attribute_value(old_file, name, value);
        if (lookup == Lookup::failed) return false;
        if (lookup == Lookup::found && !take_attribute(file, name, value)) return false;
    }
    if (has_name(names, ACL_ATTRIBUTE)) return true;
    return ::fremovexattr(file, ACL_ATTRIBUTE) == 0 || errno == ENODATA || not_supported(errno);
}

#else

bool take_attributes(int, int) { return true; }

#endif

// The file a new one replaces, open, and its status: everything the new file
// takes is read from this one file, whatever another run renames over the
// name meanwhile.
struct OldFile {
    int descriptor = -1;
    struct stat status {};
    OldFile() = default;
    OldFile(const OldFile&) = delete;
    OldFile& operator=(const OldFile&) = delete;
    ~OldFile() {
        if (descriptor >= 0) ::close(descriptor);
    }
};

// Opened for reading, or else for writing, which the checks found it can be
// (a file with mode 200); nothing is read or written but its metadata.
bool open_old_file(const Place& place, OldFile& old) {
    const char* entry = place.entry.c_str();
    old.descriptor = ::openat(place.descriptor, entry, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (old.descriptor < 0 && errno == EACCES) {
        old.descriptor = ::openat(place.descriptor, entry, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    return old.descriptor >= 0 && ::fstat(old.descriptor, &old.status) == 0 && S_ISREG(old.status.st_mode);
}

// What the new file takes of the old one, in this order: owner, mode,
// extended attributes (the ACL among them).  False when any of it that
// keeps data or limits access cannot be carried over.
bool take_metadata(const Place& place, int file, const OldFile& old) {
    take_owner(file, old.status);
    struct stat now;
    if (::fstat(file, &now) != 0) return false;
    const mode_t mode = mode_for(place, old.status, now);
    if (!take_mode(file, mode) || !take_attributes(file, old.descriptor)) return false;
    // An ACL sets the owner's bits and the mask as the old file had them:
    // narrowed again.
    return mode == (old.status.st_mode & 07777) || take_mode(file, mode);
}

}  // namespace

std::FILE* create_temporary(const Place& place, bool /*text: the same bytes here*/, std::string& temporary) {
    // The new file takes the old one's metadata; without it, it is not made.
    OldFile old;
    if (place.exists && !open_old_file(place, old)) return nullptr;
    // Created no wider than the old file, so that a system without chmod
    // keeps it so.
    const mode_t creation_mode = place.exists ? old.status.st_mode & 0777 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = temporary_entry(place.entry, static_cast<int>(::getpid()));
        if (!remember_temporary(place.descriptor, temporary)) return nullptr;
        const int descriptor =
            ::openat(place.descriptor, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creation_mode);
        if (descriptor < 0) {
            forget_temporary(place.descriptor, temporary);
            if (errno == EEXIST) continue;
            return nullptr;
        }
        const bool ready = !place.exists || take_metadata(place, descriptor, old);
        std::FILE* file = ready ? ::fdopen(descriptor, "wb") : nullptr;
        if (file == nullptr) {
            ::close(descriptor);
            remove_entry(place, temporary);
        }
        return file;
    }
    return nullptr;
}

bool replace_entry(const Place& place, const std::string& temporary) {
    if (::renameat(place.descriptor, temporary.c_str(), place.descriptor, place.entry.c_str()) != 0) return false;
    forget_temporary(place.descriptor, temporary);
    return true;
}

bool flush_directory(const Place& place) { return ::fsync(place.descriptor) == 0; }

bool remove_entry(const Place& place, const std::string& entry) {
    if (::unlinkat(place.descriptor, entry.c_str(), 0) != 0) return false;
    forget_temporary(place.descriptor, entry);
    return true;
}

void keep_entry(const Place& place, const std::string& entry) { forget_temporary(place.descriptor, entry); }

std::FILE* second_stream(std::FILE* file) {
    const int descriptor = ::fcntl(::fileno(file), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) return nullptr;
    std::FILE* second = ::fdopen(descriptor, "r+b");
    if (second == nullptr) ::close(descriptor);
    return second;
}

// ---------------------------------------------------------------- where a name leads, locks, second names

bool find_place(const char* name, Place& place) {
    const std::string target = final_target(name);
    if (target.empty()) return false;
    const std::string directory = directory_of(target);
    const int descriptor = open_directory(directory);
    if (descriptor < 0) return false;
    struct stat held;
    if (::fstat(descriptor, &held) != 0) {
        ::close(descriptor);
        return false;
    }
    place = Place{directory, file_part(target), true, descriptor, identity_from(held)};
    return true;
}

bool place_is_current(const Place& place) {
    struct stat now;
    return stat_of(place.directory, now) && identity_from(now) == place.directory_identity;
}

EntryMatch entry_match(const Place& place, const std::string& entry, const Identity& identity) {
    struct stat now;
    if (::fstatat(place.descriptor, entry.c_str(), &now, 0) != 0) {
        return errno == ENOENT ? EntryMatch::other : EntryMatch::unknown;
    }
    return identity_from(now) == identity ? EntryMatch::same : EntryMatch::other;
}

bool identity_of(std::FILE* file, Identity& identity) {
    struct stat status;
    if (::fstat(::fileno(file), &status) != 0) return false;
    identity = identity_from(status);
    return true;
}

void lock_file([[maybe_unused]] std::FILE* file, [[maybe_unused]] bool exclusive) {
#if defined(LOCK_SH) && defined(LOCK_EX)
    // flock changes a shared lock into an exclusive one by giving it up
    // first, so two runs that both wait to change the file cannot wait for
    // each other.  A signal that ends the run ends the wait too.
    while (::flock(::fileno(file), exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
    }
#endif
}

namespace {

// In a sticky directory only the owner of a file or of the directory (or
// root) may remove a name of it: a second name made for another user's file
// there would stay for good.
bool second_name_removable(const Place& place) {
    struct stat directory;
    struct stat file;
    if (::fstat(place.descriptor, &directory) != 0 ||
        ::fstatat(place.descriptor, place.entry.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    const uid_t user = ::geteuid();
    return (directory.st_mode & S_ISVTX) == 0 || user == 0 || file.st_uid == user || directory.st_uid == user;
}

// True when the entry and the second name are one file: a link the file
// system made although it reported a failure (its answer lost).
bool linked_all_the_same(const Place& place, const std::string& backup) {
    struct stat file;
    struct stat second;
    return ::fstatat(place.descriptor, place.entry.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstatat(place.descriptor, backup.c_str(), &second, AT_SYMLINK_NOFOLLOW) == 0 &&
           identity_from(file) == identity_from(second);
}

}  // namespace

bool link_old_file(const Place& place, std::string& backup) {
    backup.clear();
    if (!second_name_removable(place)) return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        backup = temporary_entry(place.entry, static_cast<int>(::getpid()));
        if (!remember_temporary(place.descriptor, backup)) break;
        if (::linkat(place.descriptor, place.entry.c_str(), place.descriptor, backup.c_str(), 0) == 0) return true;
        // A taken name is another program's, whatever it holds.
        const bool taken = errno == EEXIST;
        if (!taken && linked_all_the_same(place, backup)) return true;
        forget_temporary(place.descriptor, backup);
        if (!taken) break;
    }
    backup.clear();
    return false;
}

// ---------------------------------------------------------------- disks and memory

bool flush_to_disk(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
    // EINVAL: a file that cannot be synchronised (a pipe, a device).
    return ::fsync(::fileno(file)) == 0 || errno == EINVAL;
}

void advise_large_pages([[maybe_unused]] void* start, [[maybe_unused]] std::size_t size) {
#ifdef MADV_HUGEPAGE
    // Whole pages only; a hint, so a refusal changes nothing.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + size) / page * page;
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace bitstring::platform
