// The promise of the README ("What the tools promise") tried as a class, for
// every mode of both tools: each system call of a clean run is made to fail
// in turn, and each signal that ends a process is delivered at it, by
// strace.  After every run the files must be all as before or all as the
// clean run leaves them (owner, group, inode, link count, mode, size, bytes
// and extended attributes, the ACL among them), nothing else may be left
// behind, and the status and stdout must tell which of the two happened.  A
// failed call must show: the run refused, every file old, but for the calls
// rule_for() names with the reason their failure cannot be seen.
//
// For one mode:
// - a fixture directory is made once (files of another owner, with set-id
//   bits, an ACL, an attribute, second hard links, the output behind a
//   symbolic link), and every run gets a fresh copy of it with all of that;
// - a clean run gives the new state of every file and the exact stdout, and
//   must keep what the promise says a replaced file and the image keep; two
//   clean runs under `strace -f -o FILE` give the calls in order (the same
//   twice, or an ordinal would not name one call), and one under `strace -y`
//   their order (each temporary file flushed before its rename, its
//   directory after it, the image after its write, O_EXCL on every create);
// - the N-th call of each kind is made to fail with each errno that kind
//   really fails with (`-e inject=KIND:error=E:when=N`), and signals are
//   delivered at it (`-e inject=KIND:signal=S:when=N`): every signal at each
//   call that changes a file, a descriptor or the signal mask from the work's
//   first call on (the first on stdout or on a file of the fixture), one
//   signal, in turn, at each other call (the dynamic loader's, reads, seeks,
//   status queries, memory, handler set-up);
// - a second round fails, and signals, each call that a refused run makes
//   after a failed call inside the step that changes the files (the undo);
// - the runs go through a small pool of threads.
//
// strace injects at the system call, so the calls the C library makes inside
// stdio are reached too (an LD_PRELOAD shim would not see them).  Facts of
// strace 6.1 this relies on, checked on our machines: with --seccomp-bpf only
// the traced kind stops the tool, which makes error runs cheaper, but a
// signal injected from such a stop is silently dropped, so signal runs go
// without it; an injected signal is delivered as the call returns, the call
// having been made; strace ends as the tool did (128 + the signal when it was
// killed by one).
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "support/bitstrings.hpp"
#include "support/case_names.hpp"
#include "support/data.hpp"
#include "tool_test.hpp"

namespace {

using namespace bitstring::cli_testing;
using bitstring::testing::NameOfCase;
using bitstring::testing::PrintTo;
using bitstring::testing::TemporaryDirectory;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- the faults

// The errors each kind of call really fails with; any other kind fails with
// EIO.  The kinds in NEVER_FAIL are not made to fail: they cannot fail (the
// start of the run, its end, the process's own numbers), or not so: the
// kernel "fails" brk by returning the old break, and strace's -ENOMEM would
// be taken for a break address.
struct KindErrors {
    std::vector<std::string_view> kinds;
    std::vector<int> errors;
};
const KindErrors REALISTIC_ERRORS[] = {
    {{"open", "openat", "openat2"}, {EACCES, EMFILE}},  // creating ones: CREATING_OPEN_ERRORS too
    {{"creat"}, {EACCES, ENOSPC, EDQUOT, EMFILE}},
    {{"read", "pread64", "readv", "preadv", "preadv2"}, {EIO}},
    {{"write", "pwrite64", "writev", "pwritev", "pwritev2", "copy_file_range", "sendfile"}, {ENOSPC, EIO, EDQUOT}},
    {{"fsync", "fdatasync", "syncfs", "sync_file_range"}, {EIO, ENOSPC, EDQUOT}},
    {{"rename", "renameat", "renameat2"}, {EXDEV, EBUSY, EPERM, ENOSPC}},
    {{"link", "linkat", "symlink", "symlinkat"}, {EPERM, EMLINK, ENOSPC, EEXIST}},
    {{"unlink", "unlinkat", "rmdir"}, {EBUSY, EIO}},
    {{"close", "close_range"}, {EIO}},
    {{"ftruncate", "truncate"}, {EIO}},
    {{"fallocate"}, {ENOSPC}},
    {{"lseek"}, {EINVAL}},
    {{"newfstatat", "fstat", "stat", "lstat", "statx", "access", "faccessat", "faccessat2", "readlink",
      "readlinkat", "getcwd", "mkdir", "mkdirat"},
     {EACCES}},
    {{"fchmod", "fchmodat", "chmod", "fchown", "fchownat", "chown", "lchown", "utimensat"}, {EPERM}},
    {{"dup", "dup2", "dup3"}, {EMFILE}},
    {{"fcntl", "rt_sigaction", "rt_sigprocmask", "sigaltstack", "prlimit64"}, {EINVAL}},
    {{"mmap", "mremap", "mprotect", "munmap", "madvise"}, {ENOMEM}},
    {{"getrandom", "futex"}, {EAGAIN}},
};
const std::set<std::string_view> NEVER_FAIL = {
    "execve", "exit",    "exit_group", "rt_sigreturn", "restart_syscall", "getpid", "gettid",          "getppid",
    "getuid", "geteuid", "getgid",     "getegid",      "getpgrp",         "umask",  "set_tid_address", "brk"};

// An open that creates a file also fails where the name is taken (O_EXCL)
// or the disk or the user's quota is full.
const std::vector<int> CREATING_OPEN_ERRORS = {EEXIST, ENOSPC, EDQUOT};

std::vector<int> errors_of_kind(std::string_view kind) {
    if (NEVER_FAIL.contains(kind)) return {};
    for (const KindErrors& entry : REALISTIC_ERRORS) {
        if (std::find(entry.kinds.begin(), entry.kinds.end(), kind) != entry.kinds.end()) return entry.errors;
    }
    return {EIO};
}

std::string errno_name(int error) {
    const char* name = ::strerrorname_np(error);
    return name != nullptr ? name : std::to_string(error);
}

struct Signal {
    int number;
    std::string name;
};

// Every catchable signal whose default action ends a process, the real-time
// range by its ends.  The tools must remove their temporary files and then
// die of it; SIGPIPE and SIGXFSZ they ignore for the whole run (their
// failures come back as write errors).
const std::vector<Signal>& ending_signals() {
    static const std::vector<Signal> signals = {
        {SIGHUP, "SIGHUP"},       {SIGINT, "SIGINT"},       {SIGQUIT, "SIGQUIT"}, {SIGTERM, "SIGTERM"},
        {SIGUSR1, "SIGUSR1"},     {SIGUSR2, "SIGUSR2"},     {SIGALRM, "SIGALRM"}, {SIGPIPE, "SIGPIPE"},
        {SIGXFSZ, "SIGXFSZ"},     {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGXCPU, "SIGXCPU"},
        {SIGIO, "SIGIO"},         {SIGPWR, "SIGPWR"},       {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},
        {SIGFPE, "SIGFPE"},       {SIGILL, "SIGILL"},       {SIGSEGV, "SIGSEGV"}, {SIGSYS, "SIGSYS"},
        {SIGSTKFLT, "SIGSTKFLT"}, {SIGRTMIN, "SIGRTMIN"},   {SIGRTMAX, "SIGRTMAX"}};
    return signals;
}

bool must_be_ignored(int signal) { return signal == SIGPIPE || signal == SIGXFSZ; }

// Calls that change a file, the descriptors or the signal mask.  A signal
// injected at a call arrives as the call returns, so every signal at each of
// these reaches the start of every stretch of the run in which its state
// stays the same, where a tool that has not yet taken note of the change is
// most at risk.  The calls inside a stretch each get one signal, in turn.
const std::set<std::string_view> CHANGING_CALLS = {
    "open",     "openat",          "openat2",   "creat",     "close",      "close_range", "dup",
    "dup2",     "dup3",            "write",     "pwrite64",  "writev",     "pwritev",     "pwritev2",
    "fsync",    "fdatasync",       "syncfs",    "sync_file_range",         "ftruncate",   "truncate",
    "fallocate", "rename",         "renameat",  "renameat2", "link",       "linkat",      "symlink",
    "symlinkat", "unlink",         "unlinkat",  "rmdir",     "mkdir",      "mkdirat",     "fchmod",
    "fchmodat", "chmod",           "fchown",    "fchownat",  "chown",      "lchown",      "utimensat",
    "copy_file_range",             "sendfile",  "rt_sigprocmask"};

// Kinds whose quoted arguments are data, not file names.
const std::set<std::string_view> DATA_CALLS = {"read",    "pread64",  "readv",   "preadv",    "preadv2",
                                               "write",   "pwrite64", "writev",  "pwritev",   "pwritev2",
                                               "getrandom", "readlink", "readlinkat", "getcwd"};
const std::set<std::string_view> WRITE_CALLS = {"write", "pwrite64", "writev", "pwritev", "pwritev2"};
// The calls that deliver the console output, or find that it failed.
const std::set<std::string_view> CONSOLE_CALLS = {"write",   "pwrite64", "writev", "pwritev",
                                                  "pwritev2", "close",   "fsync",  "fdatasync"};

// ---------------------------------------------------------------- the calls of a clean run

struct Call {
    std::string kind;
    std::vector<std::string> arguments;  // as strace shows them
    std::string result;                   // what it returned, as strace shows it
    int ordinal = 0;                      // 1 for the first call of its kind
    std::size_t position = 0;             // in the run, from 0
};

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The arguments in one line of strace's output, from the call's opening
// parenthesis on: split at the commas outside strings and brackets.
std::vector<std::string> split_arguments(std::string_view text) {
    std::vector<std::string> arguments;
    std::string current;
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            current += c;
            if (c == '\\' && i + 1 < text.size()) current += text[++i];
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') {
            if (depth == 0) break;  // the end of the call's arguments
            --depth;
        }
        if (c == ',' && depth == 0) {
            arguments.emplace_back(trimmed(current));
            current.clear();
            continue;
        }
        current += c;
    }
    if (!trimmed(current).empty()) arguments.emplace_back(trimmed(current));
    return arguments;
}

struct Trace {
    std::vector<Call> calls;       // of the first process, in order
    std::set<std::string> others;  // other processes or threads seen
};

// Reads a trace written by `strace -f -o FILE`: lines "PID name(arguments) =
// result", and others (signals, exits) that are no calls.
Trace read_trace(const fs::path& file) {
    Trace trace;
    std::ifstream lines(file);
    std::string line;
    std::string first_pid;
    std::map<std::string, int> ordinals;
    while (std::getline(lines, line)) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string pid = line.substr(0, space);
        const std::string_view rest = trimmed(std::string_view(line).substr(space));  // the pid is padded
        std::size_t name_end = 0;
        while (name_end < rest.size() &&
               (std::isalnum(static_cast<unsigned char>(rest[name_end])) != 0 || rest[name_end] == '_')) {
            ++name_end;
        }
        if (name_end == 0 || name_end >= rest.size() || rest[name_end] != '(') continue;
        if (first_pid.empty()) first_pid = pid;
        if (pid != first_pid) {
            trace.others.insert(pid);
            continue;
        }
        Call call;
        call.kind = std::string(rest.substr(0, name_end));
        call.arguments = split_arguments(rest.substr(name_end));
        if (const std::size_t equals = rest.rfind(" = "); equals != std::string_view::npos) {
            call.result = std::string(trimmed(rest.substr(equals + 3)));
        }
        call.ordinal = ++ordinals[call.kind];
        call.position = trace.calls.size();
        trace.calls.push_back(std::move(call));
    }
    return trace;
}

std::vector<int> errors_for(const Call& call) {
    std::vector<int> errors = errors_of_kind(call.kind);
    const std::size_t flags = call.kind == "openat" ? 2 : 1;
    if ((call.kind == "openat" || call.kind == "open") && call.arguments.size() > flags &&
        call.arguments[flags].find("O_CREAT") != std::string::npos) {
        errors.insert(errors.end(), CREATING_OPEN_ERRORS.begin(), CREATING_OPEN_ERRORS.end());
    }
    return errors;
}

// A call on descriptor 1 (no call of a clean run takes 1 as anything else:
// it ends with exit_group(0)).
bool on_standard_output(const Call& call) { return !call.arguments.empty() && call.arguments[0] == "1"; }

// A call naming a file of the fixture: the runs are given relative names,
// and the dynamic loader uses absolute ones.
bool names_a_fixture_file(const Call& call) {
    if (DATA_CALLS.contains(call.kind)) return false;
    for (std::size_t i = 0; i < std::min<std::size_t>(2, call.arguments.size()); ++i) {
        const std::string& argument = call.arguments[i];
        if (argument.size() > 2 && argument[0] == '"' && argument[1] != '/') return true;
    }
    return false;
}

// "write #2 write(4, ...)": the ordinal and the first arguments, data left out.
std::string shown(const Call& call) {
    const auto shortened = [](const std::string& text) {
        return text.size() <= 40 ? text : text.substr(0, 37) + "...";
    };
    std::string text = call.kind + " #" + std::to_string(call.ordinal) + " " + call.kind + "(";
    const std::size_t count = std::min<std::size_t>(2, call.arguments.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ", ";
        text += DATA_CALLS.contains(call.kind) && i == 1 ? "..." : shortened(call.arguments[i]);
    }
    if (call.arguments.size() > count) text += ", ...";
    return text + ")";
}

// ---------------------------------------------------------------- the state of a directory tree

// Each inode of a tree by the smallest name it has there.
using InodeKey = std::pair<std::uint64_t, std::uint64_t>;  // device, inode
using Inodes = std::map<InodeKey, std::string>;

// Every entry below a root, by path relative to it, with its lstat status.
std::map<std::string, struct stat> statuses_of(const fs::path& root) {
    std::map<std::string, struct stat> statuses;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        struct stat status;
        if (::lstat(item.path().c_str(), &status) != 0) throw std::system_error(errno, std::generic_category());
        statuses[item.path().lexically_relative(root).string()] = status;
    }
    return statuses;
}

InodeKey inode_key(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

Inodes inodes_of(const fs::path& root) {
    Inodes inodes;
    for (const auto& [name, status] : statuses_of(root)) inodes.emplace(inode_key(status), name);  // sorted: smallest
    return inodes;
}

// The extended attributes of an entry itself (the ACL is
// system.posix_acl_access), by name.
std::map<std::string, std::string> attributes_of(const fs::path& path) {
    std::map<std::string, std::string> attributes;
    std::string names(4096, '\0');
    const ssize_t size = ::llistxattr(path.c_str(), names.data(), names.size());
    if (size < 0) return attributes;  // a file system that keeps none
    names.resize(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* name = names.c_str() + at;
        std::string value(65536, '\0');
        const ssize_t got = ::lgetxattr(path.c_str(), name, value.data(), value.size());
        value.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        attributes[name] = got < 0 ? "(unreadable: " + errno_name(errno) + ")" : value;
    }
    return attributes;
}

// What a reader can see of an entry.  The inode is told as the name that
// had it before the run ("old NAME") or as a new one ("new NAME", its
// smallest name now): every copy of a fixture has inodes of its own.
struct Entry {
    fs::file_type type = fs::file_type::none;
    unsigned mode = 0;  // permission and set-id bits
    unsigned owner = 0;
    unsigned group = 0;
    std::uintmax_t links = 0;
    std::string inode;
    std::uintmax_t size = 0;
    std::uint64_t hash = 0;  // of a regular file's bytes
    std::string target;      // of a symbolic link
    std::map<std::string, std::string> attributes;
    bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;  // by path relative to the root

fs::file_type type_of(mode_t mode) {
    if (S_ISREG(mode)) return fs::file_type::regular;
    if (S_ISDIR(mode)) return fs::file_type::directory;
    return S_ISLNK(mode) ? fs::file_type::symlink : fs::file_type::unknown;
}

// The tree as it is now; `before`: the inodes the same tree had before the
// run.
Tree tree_of(const fs::path& root, const Inodes& before) {
    const std::map<std::string, struct stat> statuses = statuses_of(root);
    Inodes now;
    for (const auto& [name, status] : statuses) now.emplace(inode_key(status), name);
    Tree tree;
    for (const auto& [name, status] : statuses) {
        const fs::path path = root / name;
        Entry entry;
        entry.type = type_of(status.st_mode);
        entry.mode = status.st_mode & 07777;
        entry.owner = status.st_uid;
        entry.group = status.st_gid;
        entry.links = entry.type == fs::file_type::directory ? 0 : status.st_nlink;
        const auto old = before.find(inode_key(status));
        entry.inode = old != before.end() ? "old " + old->second : "new " + now.at(inode_key(status));
        if (entry.type == fs::file_type::regular) {
            const ByteVector bytes = read_bytes(path);
            entry.size = bytes.size();
            entry.hash = hash_bytes(bytes);
        } else if (entry.type == fs::file_type::symlink) {
            entry.target = fs::read_symlink(path).string();
        }
        entry.attributes = attributes_of(path);
        tree[name] = std::move(entry);
    }
    return tree;
}

Tree tree_of(const fs::path& root) { return tree_of(root, inodes_of(root)); }

void throw_unless(bool done, const fs::path& path, const char* what) {
    if (!done) throw std::system_error(errno, std::generic_category(), std::string(what) + " " + path.string());
}

void copy_attributes(const fs::path& from, const fs::path& to) {
    for (const auto& [name, value] : attributes_of(from)) {
        throw_unless(::lsetxattr(to.c_str(), name.c_str(), value.data(), value.size(), 0) == 0, to, "setxattr");
    }
}

// Copies a tree into the existing directory `to` with all a tree_of() sees:
// owners, modes with their set-id bits, attributes (ACLs), symbolic links
// as links, hard links as links.  `copied`: the files copied so far.
void copy_whole(const fs::path& from, const fs::path& to, std::map<InodeKey, fs::path>& copied) {
    std::vector<fs::path> items;
    for (const auto& item : fs::directory_iterator(from)) items.push_back(item.path());
    std::sort(items.begin(), items.end());
    for (const fs::path& source : items) {
        const fs::path copy = to / source.filename();
        struct stat status;
        throw_unless(::lstat(source.c_str(), &status) == 0, source, "lstat");
        if (S_ISLNK(status.st_mode)) {
            fs::create_symlink(fs::read_symlink(source), copy);
            throw_unless(::lchown(copy.c_str(), status.st_uid, status.st_gid) == 0, copy, "lchown");
            continue;
        }
        if (const auto link = copied.find(inode_key(status)); link != copied.end()) {
            fs::create_hard_link(link->second, copy);
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            fs::create_directory(copy);
            copy_whole(source, copy, copied);
        } else {
            write_bytes(copy, read_bytes(source));
            copied[inode_key(status)] = copy;
        }
        // The mode after the owner, whose change clears the set-id bits.
        throw_unless(::lchown(copy.c_str(), status.st_uid, status.st_gid) == 0, copy, "lchown");
        throw_unless(::chmod(copy.c_str(), status.st_mode & 07777) == 0, copy, "chmod");
        copy_attributes(source, copy);
    }
}

std::optional<Entry> entry_in(const Tree& tree, const std::string& name) {
    const auto found = tree.find(name);
    return found == tree.end() ? std::nullopt : std::optional<Entry>(found->second);
}

// How an entry differs from the one it should be (the new one, or the old
// one where the run makes none).
std::string how_it_differs(const std::optional<Entry>& now, const std::optional<Entry>& wanted) {
    if (!now) return "gone";
    if (!wanted) return "there";
    const auto octal = [](unsigned value) {
        char text[16];
        std::snprintf(text, sizeof text, "%04o", value);
        return std::string(text);
    };
    std::vector<std::string> parts;
    const auto differs = [&parts](bool different, const std::string& what) {
        if (different) parts.push_back(what);
    };
    differs(now->mode != wanted->mode, "mode " + octal(now->mode) + " for " + octal(wanted->mode));
    differs(now->owner != wanted->owner || now->group != wanted->group,
            "owner " + std::to_string(now->owner) + ":" + std::to_string(now->group) + " for " +
                std::to_string(wanted->owner) + ":" + std::to_string(wanted->group));
    differs(now->inode != wanted->inode, "inode of " + now->inode + " for " + wanted->inode);
    differs(now->links != wanted->links,
            std::to_string(now->links) + " links for " + std::to_string(wanted->links));
    differs(now->attributes != wanted->attributes, "other attributes (ACL, xattr)");
    differs(now->type != wanted->type || now->size != wanted->size || now->hash != wanted->hash ||
                now->target != wanted->target,
            "other content");
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

// What a tree holds that is neither the old state nor the new one; empty
// when it is one of them.  A name missing before and after is old.
std::string mix_of(const Tree& before, const Tree& expected, const Tree& after) {
    std::set<std::string> names;
    for (const Tree* tree : {&before, &expected, &after}) {
        for (const auto& [name, entry] : *tree) names.insert(name);
    }
    std::vector<std::string> old_names, new_names, left, neither;
    for (const std::string& name : names) {
        const std::optional<Entry> was = entry_in(before, name);
        const std::optional<Entry> will = entry_in(expected, name);
        const std::optional<Entry> now = entry_in(after, name);
        const bool as_old = now == was;
        const bool as_new = now == will;
        if (as_old && as_new) continue;  // a file no run changes
        if (as_old) old_names.push_back(now ? name : "no " + name);
        else if (as_new) new_names.push_back(name);
        else if (!was && !will) left.push_back(name);
        else neither.push_back(name + " (" + how_it_differs(now, will ? will : was) + ")");
    }
    const auto listed = [](const std::string& label, const std::vector<std::string>& list) {
        std::string text;
        for (const std::string& name : list) text += (text.empty() ? label : ", ") + name;
        return text;
    };
    std::vector<std::string> parts;
    if (!left.empty()) parts.push_back(listed("left behind ", left));
    if (!neither.empty()) parts.push_back(listed("neither old nor new: ", neither));
    if (!old_names.empty() && !new_names.empty()) {
        parts.push_back(listed("mixed: new ", new_names) + listed("; old ", old_names));
    }
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

// ---------------------------------------------------------------- the modes

struct Mode {
    const char* name;
    Tool tool;
    std::vector<std::string> flags;
    std::vector<std::string> existing;  // output files there before the run
    bool output_through_link = false;   // out/level.out a symbolic link to level.real
};

const Mode MODES[] = {
    {"Pack", Tool::repacker, {}, {}},
    {"PackDebugNew", Tool::repacker, {"-debug"}, {}},
    {"PackDebugReplaced", Tool::repacker, {"-debug"}, {"debug.bin"}},
    {"PackOptimalDebug", Tool::repacker, {"-optimal", "-debug"}, {}},
    {"Unpack", Tool::unpacker, {}, {}},
    {"UnpackReplaced", Tool::unpacker, {}, {"out/level.out"}, true},
    {"UnpackDebugNew", Tool::unpacker, {"-debug"}, {}},
    {"UnpackDebugReplaced", Tool::unpacker, {"-debug"}, {"debug.txt"}},
    {"UnpackBothReplaced", Tool::unpacker, {"-debug"}, {"out/level.out", "debug.txt"}},
};

constexpr std::uint32_t DEST = 0x1000;

// Words: a bitstring of 0xEF3 bytes, a listing of about 120 KB.
const ByteVector& level_data() {
    static const ByteVector data = bitstring::testing::generate("text", 12000, 7);
    return data;
}
const ByteVector& level_bitstring() {
    static const ByteVector bitstring = bitstring::testing::pack(level_data()).bitstring;
    return bitstring;
}

// The owner and group of the image and of the old output files: not the
// runner's, so that a file that does not keep them shows.
constexpr unsigned OLD_OWNER = 1234;
constexpr unsigned OLD_GROUP = 1235;
const char* const OLD_ACL = "u:1236:r--,g:1237:r--";

// The name a file of the fixture is written at: the output's link leads to
// out/level.real.
std::string written_name(const Mode& mode, const std::string& name) {
    return mode.output_through_link && name == "out/level.out" ? "out/level.real" : name;
}

// The files a clean run writes: the image, or the output, and the debug file.
std::vector<std::string> written_names(const Mode& mode) {
    const bool debug = std::find(mode.flags.begin(), mode.flags.end(), "-debug") != mode.flags.end();
    std::vector<std::string> names{mode.tool == Tool::repacker ? "rom/game.rom" : written_name(mode, "out/level.out")};
    if (debug) names.push_back(mode.tool == Tool::repacker ? "debug.bin" : "debug.txt");
    return names;
}

// Gives a file of the fixture the owner, the mode, a second hard link
// NAME.keep, an attribute and an ACL; what the file system here cannot
// hold is added to not_held.
void give_old_file_its_form(const fs::path& file, unsigned mode, bool acl, std::vector<std::string>& not_held) {
    const std::string name = file.filename().string();
    throw_unless(::chown(file.c_str(), OLD_OWNER, OLD_GROUP) == 0, file, "chown");
    throw_unless(::chmod(file.c_str(), mode) == 0, file, "chmod");
    struct stat status;
    throw_unless(::stat(file.c_str(), &status) == 0, file, "stat");
    if ((status.st_mode & 07777) != mode) not_held.push_back("the set-id bits of " + name);
    std::error_code error;
    fs::create_hard_link(file, fs::path(file.string() + ".keep"), error);
    if (error) not_held.push_back("a second hard link to " + name + " (" + error.message() + ")");
    const std::string origin = "fixture";
    if (::setxattr(file.c_str(), "user.origin", origin.data(), origin.size(), 0) != 0) {
        not_held.push_back("the attribute user.origin of " + name + " (" + errno_name(errno) + ")");
    }
    if (!acl) return;
    RunOptions options;
    options.read_output = true;
    const RunResult set = bitstring::testing::run_program({"setfacl", "-m", OLD_ACL, file.string()}, options);
    if (set.status != 0 || !attributes_of(file).contains("system.posix_acl_access")) {
        not_held.push_back("an ACL on " + name + " (setfacl: status " + std::to_string(set.status) + " " + set.error +
                           set.out + set.err + ")");
    }
}

// level.bin, rom/game.rom (for the unpacker with the bitstring in it, owned
// by OLD_OWNER with a second link rom/game.rom.keep), the directory out/,
// and the mode's existing output files in the forms a replaced file keeps
// (owner, mode with set-id bits, ACL, attribute) or does not take over
// (another hard link, the output's symbolic link).  Returns what the file
// system here cannot hold, so that the run says what it did not try.
std::vector<std::string> make_fixture(const Mode& mode, const fs::path& directory) {
    std::vector<std::string> not_held;
    fs::create_directories(directory / "rom");
    fs::create_directories(directory / "out");
    write_bytes(directory / "level.bin", level_data());
    write_bytes(directory / "rom/game.rom",
                mode.tool == Tool::repacker ? sample_image() : patched(sample_image(), DEST, level_bitstring()));
    give_old_file_its_form(directory / "rom/game.rom", 0640, /*acl=*/false, not_held);
    const std::map<std::string, std::pair<ByteVector, unsigned>> old_outputs = {
        {"debug.bin", {bitstring::testing::random_bytes(700, 3), 02640}},
        {"debug.txt", {ByteVector(600, 'x'), 02750}},
        {"out/level.out", {bitstring::testing::generate("text", 5000, 9), 0600}},
    };
    for (const std::string& name : mode.existing) {
        const auto& [bytes, permissions] = old_outputs.at(name);
        const fs::path file = directory / written_name(mode, name);
        write_bytes(file, bytes);
        give_old_file_its_form(file, permissions, /*acl=*/true, not_held);
        if (file != directory / name) fs::create_symlink(file.filename(), directory / name);
    }
    return not_held;
}

std::vector<std::string> tool_command(const Mode& mode) {
    std::vector<std::string> command{tool_path(mode.tool)};
    if (mode.tool == Tool::repacker) {
        command.insert(command.end(), {"level.bin", "rom/game.rom", hex(DEST)});
    } else {
        command.insert(command.end(), {"rom/game.rom", "out/level.out", hex(DEST),
                                       hex(static_cast<std::uint32_t>(level_bitstring().size()))});
    }
    command.insert(command.end(), mode.flags.begin(), mode.flags.end());
    return command;
}

std::string shown(const std::vector<std::string>& command) {
    std::string text = fs::path(command[0]).filename().string();
    for (std::size_t i = 1; i < command.size(); ++i) text += " " + command[i];
    return text;
}

// ---------------------------------------------------------------- runs

struct Fault {
    std::size_t call = 0;  // position of the call in the clean run
    int error = 0;         // the errno it fails with, or
    const Signal* signal = nullptr;
};

std::string fault_name(const Fault& fault) { return fault.error != 0 ? errno_name(fault.error) : fault.signal->name; }

std::vector<std::string> with_fault(const std::string& strace, const Call& call, const Fault& fault,
                                    const std::vector<std::string>& command) {
    std::vector<std::string> words{strace, "-qq", "-f"};
    if (fault.error != 0) words.push_back("--seccomp-bpf");  // it would drop a signal
    const std::string injected =
        fault.error != 0 ? "error=" + errno_name(fault.error) : "signal=" + std::to_string(fault.signal->number);
    words.insert(words.end(), {"-o", "/dev/null", "-e", "trace=" + call.kind, "-e",
                               "inject=" + call.kind + ":" + injected + ":when=" + std::to_string(call.ordinal),
                               "--"});
    words.insert(words.end(), command.begin(), command.end());
    return words;
}

struct Outcome {
    RunResult result;
    Tree after;
};

// Runs a command in a fresh copy of the fixture, with stdout and stderr
// kept beside the copy, and takes the state the run leaves.
Outcome run_in_copy(const fs::path& fixture, const std::vector<std::string>& command,
                    std::optional<rlim_t> file_size_limit = std::nullopt) {
    TemporaryDirectory root("bitstring-fault");
    const fs::path work = root.path() / "work";
    fs::create_directory(work);
    std::map<InodeKey, fs::path> copied;
    copy_whole(fixture, work, copied);
    const Inodes before = inodes_of(work);
    RunOptions options;
    options.cwd = work;
    options.stdout_file = root.path() / "stdout";
    options.stderr_file = root.path() / "stderr";
    options.read_output = true;
    options.default_signals = true;
    options.time_limit = std::chrono::seconds(60);
    options.file_size_limit = file_size_limit;
    RunResult result = bitstring::testing::run_program(command, options);
    return {std::move(result), tree_of(work, before)};
}

// Threads for the runs: twice the processors this process may use (a run
// spends part of its time waiting for the disk), at most 16.
std::size_t pool_size() {
    std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        processors = std::min<std::size_t>(processors, static_cast<std::size_t>(CPU_COUNT(&allowed)));
    }
    return std::clamp<std::size_t>(2 * processors, 2, 16);
}

template <class Work>
void in_parallel(std::size_t count, const Work& work) {
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < std::min(count, pool_size()); ++t) {
        threads.emplace_back([&] {
            for (std::size_t i; (i = next++) < count;) work(i);
        });
    }
}

// ---------------------------------------------------------------- the verdict on a run

// What the clean run shows, and where in it the work starts and "Done!" is
// written.
struct Expected {
    Tree before;
    Tree after;
    std::string out;
    std::vector<Call> calls;
    std::size_t work_start = 0;  // the first call on stdout or on a file of the fixture
    std::size_t done_write = 0;  // the last write to stdout
};

// ---------------------------------------------------------------- what a failed call must lead to

// A failed call of the work must show: the run refused, status 1 and every
// file as it was.  Only the calls below may end otherwise, each for the
// reason given.
enum class Ending {
    refused,
    unseen,         // or status 0 with every file new: the failure changes nothing a user could see
    got_past,       // status 0 with every file new only: the tool must get past it
    owner_or_mode,  // or status 0 with every file new but for a replaced file's owner, group and mode
};
struct Rule {
    Ending ending = Ending::refused;
    std::string reason;
};

// The openat (or open, or fcntl F_DUPFD) that returned a descriptor before a
// call; null when no such call is in the trace.
const Call* opening_of(const std::vector<Call>& calls, std::size_t position, const std::string& descriptor) {
    for (std::size_t i = position; i-- > 0;) {
        const Call& call = calls[i];
        const bool duplicate = call.kind == "fcntl" && call.arguments.size() > 1 && call.arguments[1].starts_with("F_DUPFD");
        if ((call.kind == "openat" || call.kind == "open" || duplicate) && call.result == descriptor) return &call;
    }
    return nullptr;
}

bool argument_has(const Call& call, std::size_t index, std::string_view text) {
    return call.arguments.size() > index && call.arguments[index].find(text) != std::string::npos;
}

// True when something was written through the descriptor a call takes,
// from its opening on.
bool written_through(const std::vector<Call>& calls, const Call& call) {
    if (call.arguments.empty()) return false;
    const Call* opening = opening_of(calls, call.position, call.arguments[0]);
    for (std::size_t i = opening != nullptr ? opening->position : 0; i < call.position; ++i) {
        const Call& earlier = calls[i];
        if ((WRITE_CALLS.contains(earlier.kind) || earlier.kind == "ftruncate") && !earlier.arguments.empty() &&
            earlier.arguments[0] == call.arguments[0]) {
            return true;
        }
    }
    return false;
}

const std::set<std::string_view> MEMORY_CALLS = {"mmap", "munmap", "mprotect", "madvise", "mremap", "brk"};
const std::set<std::string_view> STATUS_CALLS = {"newfstatat", "fstat", "stat", "lstat", "statx"};

// How a run in which this call of the work failed must end.
Rule rule_for(const std::vector<Call>& calls, const Call& call, int error) {
    if (error == EEXIST) {
        return {Ending::got_past, "the name of a temporary file or of the old file's second name is taken: the tool "
                                  "tries another"};
    }
    if (call.kind == "fchown") {
        return {Ending::owner_or_mode, "a file the runner may not give away is the runner's, with no more access "
                                       "than the old one gave (the README's promise)"};
    }
    if (call.kind == "close" && !written_through(calls, call)) {
        return {Ending::unseen, "a descriptor nothing was written through: nothing can be lost"};
    }
    if (call.kind == "flock") {
        return {Ending::unseen, "the advisory lock: the run goes on without it, as where the system has none"};
    }
    if (MEMORY_CALLS.contains(call.kind)) {
        return {Ending::unseen, "memory: the C library falls back to another way, or the call was a hint"};
    }
    if (call.kind == "rt_sigaction" || call.kind == "rt_sigprocmask") {
        return {Ending::unseen, "the signal handlers and the signal mask: only a signal would find them missing, "
                                "and this run gets none"};
    }
    if (STATUS_CALLS.contains(call.kind)) {
        return {Ending::unseen, "a status query: where every file still ends exactly new, it looked for a clash (one "
                                "file named twice, standard output) or a buffer size, which a failure answers as none"};
    }
    if (call.kind == "ioctl") {
        return {Ending::unseen, "whether stdout is a terminal (buffering only), or the directory's flags (a directory "
                                "that forbids renames fails at the rename, before any change)"};
    }
    if (call.kind == "openat" && error == EACCES && argument_has(call, 2, "O_DIRECTORY")) {
        return {Ending::unseen, "a directory that may not be listed is opened with O_PATH instead"};
    }
    if (call.kind == "openat" && error == EACCES && argument_has(call, 2, "O_RDONLY|O_NOCTTY|O_NONBLOCK")) {
        return {Ending::unseen, "the old file, opened for its metadata, is opened for writing instead (a file of "
                                "mode 200)"};
    }
    if (call.kind == "linkat") {
        return {Ending::unseen, "no second name for the old file: its bytes are kept in memory instead"};
    }
    if (call.kind == "unlinkat" && std::any_of(calls.begin(), calls.end(), [&call](const Call& other) {
            return other.kind == "linkat" && other.arguments.size() > 3 && call.arguments.size() > 1 &&
                   other.arguments[3] == call.arguments[1];
        })) {
        return {Ending::unseen, "the removal of the old file's second name is tried twice"};
    }
    if (call.kind == "read" && call.position > 0 && calls[call.position - 1].kind == "lseek" &&
        argument_has(calls[call.position - 1], 1, std::to_string(IMAGE_SIZE / 4096 * 4096))) {
        return {Ending::unseen, "stdio filling its buffer at the size check's seek to the image's end: those bytes "
                                "are not used"};
    }
    return {};
}

// A tree with a replaced file's owner, group, mode and ACL taken from the
// wanted one where the file is otherwise the same and its mode no wider:
// what a run that could not give the new file away may leave.
Tree with_owner_and_mode_of(Tree tree, const Tree& wanted) {
    for (auto& [name, entry] : tree) {
        const std::optional<Entry> other = entry_in(wanted, name);
        if (!other || (entry.mode & ~other->mode) != 0) continue;
        Entry relaxed = entry;
        relaxed.owner = other->owner;
        relaxed.group = other->group;
        relaxed.mode = other->mode;
        for (const auto& [key, value] : other->attributes) {
            if (key == "system.posix_acl_access") relaxed.attributes[key] = value;
        }
        if (relaxed == *other) entry = relaxed;
    }
    return tree;
}

// How a run broke the promise; empty when it kept it.
std::string what_broke(const Expected& expected, const Fault& fault, const Outcome& outcome) {
    const RunResult& result = outcome.result;
    if (!result.error.empty()) return "the run failed: " + result.error;
    const Call& call = expected.calls[fault.call];
    const bool at_work = call.position >= expected.work_start;
    const Rule rule = fault.error != 0 && at_work ? rule_for(expected.calls, call, fault.error) : Rule{Ending::unseen, {}};
    const Tree after = rule.ending == Ending::owner_or_mode && result.status == 0
                           ? with_owner_and_mode_of(outcome.after, expected.after)
                           : outcome.after;
    const bool all_old = after == expected.before;
    const bool all_new = after == expected.after;
    const std::string status = "status " + std::to_string(result.status);
    std::vector<std::string> broken;
    if (std::string mix = mix_of(expected.before, expected.after, after); !mix.empty()) {
        broken.push_back(std::move(mix));
    }
    if (rule.ending == Ending::got_past && result.status != 0) {
        broken.push_back(status + ", but the tool must get past this failure: " + rule.reason);
    }
    if (result.status == 0) {
        if (all_old) broken.push_back("status 0, but every file as before");
        if (result.out != expected.out) broken.push_back("status 0, but stdout not the clean run's");
        if (rule.ending == Ending::refused) {
            broken.push_back("status 0 with every file new, but a failed call must show (status 1, every file old)");
        }
    } else {
        // "Done!" is printed once the work is done; a signal delivered at
        // its write, or a failure after it, still finds it printed.
        const bool after_done = call.position > expected.done_write ||
                                (fault.signal != nullptr && call.position == expected.done_write);
        if (result.out.find("Done!") != std::string::npos && !after_done) {
            broken.push_back("\"Done!\" printed, " + status);
        }
        const bool killed = fault.signal != nullptr && result.status == 128 + fault.signal->number;
        if (fault.signal != nullptr && must_be_ignored(fault.signal->number) && at_work) {
            broken.push_back(fault.signal->name + " not ignored: " + status);
        } else if (result.status == 1) {
            // When the console output fails, the work stays done (or was
            // never begun); what was printed is the start of the text.
            const bool console = fault.error != 0 && on_standard_output(call) && CONSOLE_CALLS.contains(call.kind);
            if (console && !expected.out.starts_with(result.out)) {
                broken.push_back("stdout failed, but got what the clean run does not print");
            }
            if (!console && all_new) broken.push_back("status 1, but every file new");
        } else if (killed) {
            // Dead of the signal: all old or all new, as checked above.
        } else if (at_work) {
            broken.push_back(result.status > 128 ? "killed by signal " + std::to_string(result.status - 128) : status);
        } else if (!all_old) {
            broken.push_back("did not start (" + status + "), but files changed");
        }
    }
    std::string text;
    for (const std::string& part : broken) text += (text.empty() ? "" : "; ") + part;
    return text;
}

// What the clean run's new state breaks of the promise: every entry the run
// does not write stays as it was (another hard link keeps the old bytes, a
// symbolic link stays a link), the image keeps its inode, links, owner,
// mode and attributes, and a replaced output file is a new file with the
// old one's owner, group, mode (set-id bits too) and attributes (the ACL
// too).
std::string new_state_problems(const Mode& mode, const Tree& before, const Tree& after) {
    const std::vector<std::string> written = written_names(mode);
    std::string text;
    const auto wrong = [&text](const std::string& name, const std::string& how) {
        text += "\n  " + name + ": " + how;
    };
    for (const auto& [name, was] : before) {
        if (!after.contains(name)) wrong(name, "gone");
    }
    for (const auto& [name, now] : after) {
        const std::optional<Entry> was = entry_in(before, name);
        const bool writes = std::find(written.begin(), written.end(), name) != written.end();
        if (!was) {
            if (!writes) wrong(name, "made by the run");
            continue;
        }
        Entry kept = *was;  // what must stay as it was
        kept.size = now.size;
        kept.hash = now.hash;
        if (writes && name != "rom/game.rom") {
            kept.inode = now.inode;
            kept.links = 1;
            if (now.inode == was->inode) wrong(name, "written in place, not replaced by a new file");
        }
        if (!writes) kept.links = now.links;  // a second link of a replaced file has one fewer
        if (now != kept) wrong(name, how_it_differs(now, kept));
    }
    return text;
}

// A copy of the fixture is the fixture, as the comparison sees it.
std::string copy_problems(const fs::path& fixture, const Tree& fixture_tree, const fs::path& scratch) {
    const fs::path copy = scratch / "copy";
    fs::create_directory(copy);
    std::map<InodeKey, fs::path> copied;
    copy_whole(fixture, copy, copied);
    const Tree copied_tree = tree_of(copy);
    if (copied_tree == fixture_tree) return {};
    std::string text;
    for (const auto& [name, entry] : fixture_tree) {
        const std::optional<Entry> other = entry_in(copied_tree, name);
        if (other != entry) text += "\n  " + name + ": " + how_it_differs(other, entry);
    }
    return text.empty() ? "\n  other names" : text;
}

// ---------------------------------------------------------------- the plan and the report

struct Plan {
    std::vector<Fault> faults;
    std::size_t calls_with_every_signal = 0;
    std::size_t calls_with_one_signal = 0;
};

// Every errno of a call's kind at each call; every signal at each call that
// changes the run's state from the work's start on, one signal (in turn) at
// each other call; none where the process ends (it would never arrive).
Plan planned_faults(const Expected& expected) {
    Plan plan;
    const std::vector<Signal>& signals = ending_signals();
    for (const Call& call : expected.calls) {
        for (const int error : errors_for(call)) plan.faults.push_back({call.position, error, nullptr});
        if (call.kind == "exit_group" || call.kind == "exit") continue;
        if (call.position >= expected.work_start && CHANGING_CALLS.contains(call.kind)) {
            for (const Signal& signal : signals) plan.faults.push_back({call.position, 0, &signal});
            ++plan.calls_with_every_signal;
        } else {
            plan.faults.push_back({call.position, 0, &signals[plan.calls_with_one_signal++ % signals.size()]});
        }
    }
    return plan;
}

struct BrokenRun {
    const Fault* fault;
    int status;
    std::string reason;
};

// A text with each number inside a name (a process number in a temporary
// file's name, say) as "#".
std::string without_numbers_in_names(std::string_view text) {
    const auto is_digit = [&text](std::size_t i) { return std::isdigit(static_cast<unsigned char>(text[i])) != 0; };
    std::string result;
    for (std::size_t i = 0; i < text.size();) {
        if (!is_digit(i)) {
            result += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && is_digit(end)) ++end;
        const bool in_name = i > 0 && text[i - 1] != ' ' && text[i - 1] != '(';
        result += in_name ? std::string("#") : std::string(text.substr(i, end - i));
        i = end;
    }
    return result;
}

// Broken runs grouped by what was wrong (numbers inside names, such as a
// process number, left out) and the kind of fault: for each group its first
// calls, each with its faults.
std::string grouped(const std::vector<BrokenRun>& broken, const Expected& expected) {
    std::vector<std::string> order;
    std::map<std::string, std::map<std::size_t, std::vector<std::string>>> faults_by_call;
    std::map<std::string, std::size_t> sizes;
    for (const BrokenRun& run : broken) {
        const std::string key = (run.fault->error != 0 ? "with a failed call: " : "with a signal: ") +
                                without_numbers_in_names(run.reason);
        if (!sizes.contains(key)) order.push_back(key);
        faults_by_call[key][run.fault->call].push_back(fault_name(*run.fault));
        ++sizes[key];
    }
    std::string text;
    for (const std::string& key : order) {
        text += "    " + std::to_string(sizes[key]) + " runs " + key + "\n";
        const auto& calls = faults_by_call[key];
        std::size_t count = 0;
        for (const auto& [position, names] : calls) {
            if (++count > 3) break;
            text += "        at " + shown(expected.calls[position]) + ":";
            for (std::size_t i = 0; i < std::min<std::size_t>(8, names.size()); ++i) text += " " + names[i];
            text += names.size() > 8 ? " (" + std::to_string(names.size()) + " in all)\n" : "\n";
        }
        if (calls.size() > 3) text += "        and at " + std::to_string(calls.size() - 3) + " other calls\n";
    }
    return text;
}

// The calls of the clean run per kind, the most frequent first.
std::string counted(const std::vector<Call>& calls) {
    std::map<std::string, int> per_kind;
    for (const Call& call : calls) ++per_kind[call.kind];
    std::vector<std::pair<int, std::string>> kinds;
    for (const auto& [kind, count] : per_kind) kinds.emplace_back(-count, kind);
    std::sort(kinds.begin(), kinds.end());
    std::string text;
    for (const auto& [count, kind] : kinds) text += (text.empty() ? "" : ", ") + kind + " " + std::to_string(-count);
    return text;
}

// One line of the table printed at the end.
struct ModeReport {
    std::string name;
    std::size_t calls = 0, error_runs = 0, signal_runs = 0, broken = 0;
    double seconds = 0;
};
std::mutex reports_mutex;
std::vector<ModeReport> reports;

class SummaryTable : public ::testing::Environment {
public:
    void TearDown() override {
        if (reports.size() < 2) return;
        const auto line = [](const ModeReport& r) {
            std::printf("%-22s %6zu %11zu %12zu %7zu %8.1f\n", r.name.c_str(), r.calls, r.error_runs, r.signal_runs,
                        r.broken, r.seconds);
        };
        std::printf("\n%-22s %6s %11s %12s %7s %8s\n", "mode", "calls", "error runs", "signal runs", "broken",
                    "seconds");
        ModeReport total{"all"};
        for (const ModeReport& r : reports) {
            line(r);
            total.calls += r.calls;
            total.error_runs += r.error_runs;
            total.signal_runs += r.signal_runs;
            total.broken += r.broken;
            total.seconds += r.seconds;
        }
        line(total);
    }
};
[[maybe_unused]] ::testing::Environment* const summary_table =
    ::testing::AddGlobalTestEnvironment(new SummaryTable);

// ---------------------------------------------------------------- the test

// Checks made once: strace there, ptrace permitted, signals delivered.
struct Setting {
    std::string strace;
    std::string skip;     // why the test cannot run here
    std::string failure;  // a fault of the harness
};

// The runs get the signals as a shell's job does (none ignored or blocked),
// and no core dump, which would be a new file in the fixture.
void prepare_signals_and_limits() {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    sigset_t ending;
    ::sigemptyset(&ending);
    for (const Signal& signal : ending_signals()) {
        ::sigaddset(&ending, signal.number);
        struct sigaction action {};
        if (::sigaction(signal.number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
            ::signal(signal.number, SIG_DFL);
        }
    }
    ::pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);  // the pool's threads are started after this
}

const Setting& setting() {
    static const Setting checked = [] {
        Setting s;
        if (under_runner()) {
            s.skip = "strace traces native builds only (BITSTRING_RUNNER is set)";
            return s;
        }
        s.strace = strace_path();
        if (s.strace.empty()) {
            s.skip = "strace is not installed (the Debian package strace; scripts/test.sh installs it)";
            return s;
        }
        prepare_signals_and_limits();
        TemporaryDirectory probe("bitstring-fault-probe");
        const fs::path empty = probe.path() / "empty";
        fs::create_directory(empty);
        const fs::path trace = probe.path() / "trace";
        const std::string tool = tool_path(Tool::repacker);  // its usage text: one write at the end
        const Outcome traced = run_in_copy(empty, {s.strace, "-qq", "-f", "-o", trace.string(), "--", tool});
        if (read_trace(trace).calls.empty()) {
            std::istringstream message(traced.result.err);
            std::string first_line;
            std::getline(message, first_line);
            s.skip = "strace cannot trace here (ptrace not permitted?): " +
                     (first_line.empty() ? "status " + std::to_string(traced.result.status) + " " + traced.result.error
                                         : first_line);
            return s;
        }
        const Outcome signalled =
            run_in_copy(empty, {s.strace, "-qq", "-f", "-o", "/dev/null", "-e", "trace=write", "-e",
                                "inject=write:signal=" + std::to_string(SIGUSR1) + ":when=1", "--", tool});
        if (signalled.result.status != 128 + SIGUSR1) {
            s.failure = "strace did not deliver SIGUSR1 at the write of the usage text: status " +
                        std::to_string(signalled.result.status) + " " + signalled.result.err;
        }
        return s;
    }();
    return checked;
}

// The calls of two clean runs under strace, which must be the same, and end
// as the plain run did.
std::vector<Call> traced_calls(const std::string& strace, const fs::path& fixture,
                               const std::vector<std::string>& command, const Expected& expected,
                               const fs::path& scratch, std::string& problem) {
    std::vector<std::vector<Call>> runs;
    for (int run = 0; run < 2; ++run) {
        const fs::path trace = scratch / ("trace" + std::to_string(run));
        std::vector<std::string> traced{strace, "-qq", "-f", "-s", "256", "-o", trace.string(), "--"};
        traced.insert(traced.end(), command.begin(), command.end());
        const Outcome outcome = run_in_copy(fixture, traced);
        if (outcome.result.status != 0 || outcome.result.out != expected.out || outcome.after != expected.after) {
            problem = "a clean run under strace ends otherwise than without it: status " +
                      std::to_string(outcome.result.status) + ", stdout \"" + outcome.result.out + "\"";
            return {};
        }
        Trace calls = read_trace(trace);
        if (!calls.others.empty()) {
            problem = "the run has more than one process or thread; the injector counts the calls of one";
            return {};
        }
        runs.push_back(std::move(calls.calls));
    }
    for (std::size_t i = 0; i < std::max(runs[0].size(), runs[1].size()); ++i) {
        if (i >= runs[0].size() || i >= runs[1].size() || runs[0][i].kind != runs[1][i].kind) {
            problem = "two clean runs differ from call " + std::to_string(i + 1) +
                      " on, so an ordinal would not name one call";
            return {};
        }
    }
    return runs[0];
}

// ---------------------------------------------------------------- the order of a clean run's calls

// The file a descriptor argument leads to, as strace -y shows it
// ("4</tmp/x/out>"); empty when the argument shows none.
std::string path_of(const std::string& argument) {
    const std::size_t open = argument.find('<');
    if (open == std::string::npos || argument.back() != '>') return {};
    return argument.substr(open + 1, argument.size() - open - 2);
}

std::string unquoted(const std::string& argument) {
    return argument.size() >= 2 && argument.front() == '"' ? argument.substr(1, argument.size() - 2) : argument;
}

bool succeeded(const Call& call) { return call.result == "0" || call.result.starts_with("0<"); }

// The position of the first successful fsync (or fdatasync) of a file in
// [from, to), or `to`.
std::size_t synced_at(const std::vector<Call>& calls, const std::string& path, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        const Call& call = calls[i];
        if ((call.kind == "fsync" || call.kind == "fdatasync") && !call.arguments.empty() &&
            path_of(call.arguments[0]) == path && succeeded(call)) {
            return i;
        }
    }
    return to;
}

// The position after the last write to a file before `to`; 0 when none.
std::size_t after_last_write(const std::vector<Call>& calls, const std::string& path, std::size_t to) {
    for (std::size_t i = to; i-- > 0;) {
        if (WRITE_CALLS.contains(calls[i].kind) && !calls[i].arguments.empty() &&
            path_of(calls[i].arguments[0]) == path) {
            return i + 1;
        }
    }
    return 0;
}

// What a clean run traced with -y does out of the order the promise needs:
// a file is created only where no entry is (O_EXCL: a link planted at a
// temporary's name is not followed); a temporary file is flushed to the
// disk after its last write and before its rename, and its directory after
// the rename; the image after its last write, before any later rename.
std::string order_problems(const std::vector<Call>& calls) {
    std::string text;
    const auto wrong = [&text](const Call& call, const std::string& what) {
        text += "\n  " + shown(call) + ": " + what;
    };
    std::map<std::string, std::size_t> last_write_to;
    for (const Call& call : calls) {
        if ((call.kind == "openat" && argument_has(call, 2, "O_CREAT") && !argument_has(call, 2, "O_EXCL")) ||
            call.kind == "creat") {
            wrong(call, "creates a file without O_EXCL");
        }
        if (WRITE_CALLS.contains(call.kind) && !call.arguments.empty()) {
            last_write_to[path_of(call.arguments[0])] = call.position;
        }
        if (call.kind != "renameat" && call.kind != "renameat2") continue;
        if (call.arguments.size() < 4 || !succeeded(call)) continue;
        const std::string directory = path_of(call.arguments[0]);
        const std::string temporary = directory + "/" + unquoted(call.arguments[1]);
        const std::size_t written = after_last_write(calls, temporary, call.position);
        if (written == 0) wrong(call, "renames a file never written");
        if (synced_at(calls, temporary, written, call.position) == call.position) {
            wrong(call, "renames " + temporary + " without an fsync after its last write");
        }
        if (synced_at(calls, directory, call.position + 1, calls.size()) == calls.size()) {
            wrong(call, "no fsync of " + directory + " after the rename");
        }
    }
    for (const auto& [path, position] : last_write_to) {
        if (!path.ends_with("/rom/game.rom")) continue;
        std::size_t next_rename = position + 1;
        while (next_rename < calls.size() && !calls[next_rename].kind.starts_with("rename")) ++next_rename;
        if (synced_at(calls, path, position + 1, next_rename) == next_rename) {
            wrong(calls[position], "no fsync of the image after its last write, before the run goes on");
        }
    }
    return text;
}

// The calls of a clean run under strace -y, which shows the file each
// descriptor leads to.
std::vector<Call> calls_with_paths(const std::string& strace, const fs::path& fixture,
                                   const std::vector<std::string>& command, const fs::path& scratch) {
    const fs::path trace = scratch / "trace-with-paths";
    std::vector<std::string> traced{strace, "-qq", "-f", "-y", "-s", "64", "-o", trace.string(), "--"};
    traced.insert(traced.end(), command.begin(), command.end());
    run_in_copy(fixture, traced);
    return read_trace(trace).calls;
}

// ---------------------------------------------------------------- the second round: the undo's calls

// Calls that happen only after a failure of the step that changes the files
// (the undo: the image's old bytes written back, debug.txt renamed back)
// get faults of their own: each run of the first round with a failed call
// inside the step is traced whole, and each call it makes after the failed
// one is made to fail in turn (the first errno of its kind) and gets a
// signal (in turn), as a second fault.

// The positions of the calls that hold the signals for the step and release
// them again; {0, 0} when the run has no such step.
std::pair<std::size_t, std::size_t> held_step(const std::vector<Call>& calls) {
    std::size_t hold = 0;
    for (const Call& call : calls) {
        if (call.kind != "rt_sigprocmask" || call.arguments.empty()) continue;
        if (hold == 0 && call.arguments[0] == "SIG_BLOCK") hold = call.position;
        else if (hold != 0 && call.arguments[0] == "SIG_SETMASK") return {hold, call.position};
    }
    return {0, 0};
}

struct SecondFault {
    const Fault* first;  // of the first round
    Call call;           // as the first fault's run makes it
    int error = 0;       // the errno it fails with, or
    const Signal* signal = nullptr;
};

// strace with both faults; empty when strace cannot give them (a signal at
// a call of the first fault's kind: one inject option per kind).
std::vector<std::string> with_two_faults(const std::string& strace, const Call& first, int first_error,
                                         const SecondFault& second, const std::vector<std::string>& command) {
    std::vector<std::string> words{strace, "-qq", "-f"};
    if (second.signal == nullptr) words.push_back("--seccomp-bpf");
    const std::string when_first = ":when=" + std::to_string(first.ordinal);
    if (second.call.kind == first.kind) {
        if (second.signal != nullptr) return {};
        // Two calls of one kind: the same errno at both, as a range with a step.
        const int step = second.call.ordinal - first.ordinal;
        words.insert(words.end(), {"-o", "/dev/null", "-e", "trace=" + first.kind, "-e",
                                   "inject=" + first.kind + ":error=" + errno_name(first_error) + when_first + ".." +
                                       std::to_string(second.call.ordinal) + "+" + std::to_string(step)});
    } else {
        const std::string injected = second.error != 0 ? "error=" + errno_name(second.error)
                                                       : "signal=" + std::to_string(second.signal->number);
        words.insert(words.end(),
                     {"-o", "/dev/null", "-e", "trace=" + first.kind + "," + second.call.kind, "-e",
                      "inject=" + first.kind + ":error=" + errno_name(first_error) + when_first, "-e",
                      "inject=" + second.call.kind + ":" + injected + ":when=" + std::to_string(second.call.ordinal)});
    }
    words.push_back("--");
    words.insert(words.end(), command.begin(), command.end());
    return words;
}

// The first fault's run traced whole: the calls after the failed one (the
// undo, and what follows it).
std::vector<Call> undo_calls(const std::string& strace, const fs::path& fixture, const std::vector<std::string>& command,
                             const Call& first, int error, const fs::path& trace) {
    std::vector<std::string> traced{strace,
                                    "-qq",
                                    "-f",
                                    "-o",
                                    trace.string(),
                                    "-e",
                                    "inject=" + first.kind + ":error=" + errno_name(error) +
                                        ":when=" + std::to_string(first.ordinal),
                                    "--"};
    traced.insert(traced.end(), command.begin(), command.end());
    run_in_copy(fixture, traced);
    const std::vector<Call> calls = read_trace(trace).calls;
    std::vector<Call> after;
    if (first.position >= calls.size() || calls[first.position].kind != first.kind) return after;
    for (std::size_t i = first.position + 1; i < calls.size(); ++i) {
        const Call& call = calls[i];
        if (call.kind == "exit_group" || call.kind == "exit") break;
        if (CHANGING_CALLS.contains(call.kind) || call.kind == "lseek" || call.kind == "newfstatat") {
            after.push_back(call);
        }
    }
    return after;
}

// The writes to a file (not to stdout) with no fsync of their descriptor
// after them.
std::vector<const Call*> unsynced_writes(const std::vector<Call>& calls) {
    std::vector<const Call*> unsynced;
    for (auto write = calls.begin(); write != calls.end(); ++write) {
        if (!WRITE_CALLS.contains(write->kind) || on_standard_output(*write)) continue;
        const bool synced = std::any_of(write, calls.end(), [&write](const Call& call) {
            return (call.kind == "fsync" || call.kind == "fdatasync") && !call.arguments.empty() &&
                   call.arguments[0] == write->arguments[0];
        });
        if (!synced) unsynced.push_back(&*write);
    }
    return unsynced;
}

// The second faults: each call of each undo, once with an error, once
// with a signal.  `skipped`: those strace cannot give.
std::vector<SecondFault> second_round_plan(const std::string& strace, const fs::path& fixture,
                                           const std::vector<std::string>& command, const Expected& expected,
                                           const std::vector<Fault>& first_round, const std::vector<int>& statuses,
                                           const fs::path& scratch,
                                           std::size_t& traced, std::size_t& skipped,
                                           std::vector<std::string>& unsynced) {
    const auto [hold, release] = held_step(expected.calls);
    std::vector<const Fault*> inside;
    for (std::size_t i = 0; i < first_round.size(); ++i) {
        const Fault& fault = first_round[i];
        // Refused runs only: where the tool went past the failure, there was no undo.
        if (fault.error != 0 && fault.call > hold && fault.call < release && statuses[i] == 1) {
            inside.push_back(&fault);
        }
    }
    std::vector<std::vector<Call>> undos(inside.size());
    in_parallel(inside.size(), [&](std::size_t i) {
        const fs::path trace = scratch / ("undo-trace" + std::to_string(i));
        undos[i] = undo_calls(strace, fixture, command, expected.calls[inside[i]->call], inside[i]->error, trace);
    });
    traced = inside.size();
    // What an undo writes goes to the disk too.
    for (std::size_t i = 0; i < inside.size(); ++i) {
        for (const Call* write : unsynced_writes(undos[i])) {
            unsynced.push_back("after " + shown(expected.calls[inside[i]->call]) + " " + errno_name(inside[i]->error) +
                               ", the undo's " + shown(*write) + " has no fsync after it");
        }
    }
    std::vector<SecondFault> plan;
    const std::vector<Signal>& signals = ending_signals();
    std::size_t next_signal = 0;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        const Call& first = expected.calls[inside[i]->call];
        for (const Call& call : undos[i]) {
            const std::vector<int> errors = errors_for(call);
            if (!errors.empty()) plan.push_back({inside[i], call, errors.front(), nullptr});
            const Signal* signal = &signals[next_signal++ % signals.size()];
            if (must_be_ignored(signal->number)) signal = &signals[next_signal++ % signals.size()];
            if (call.kind == first.kind) {
                ++skipped;
                continue;
            }
            plan.push_back({inside[i], call, 0, signal});
        }
    }
    return plan;
}

// How a run with two faults broke the promise: it must end refused (status
// 1, or dead of the signal once the step is done), and every file not as
// before must be named in what it printed ("Could not restore NAME", "the
// old file is NAME").
std::string what_broke_twice(const Expected& expected, const SecondFault& fault, const Outcome& outcome) {
    const RunResult& result = outcome.result;
    if (!result.error.empty()) return "the run failed: " + result.error;
    std::vector<std::string> broken;
    const bool killed = fault.signal != nullptr && result.status == 128 + fault.signal->number;
    if (result.status != 1 && !killed) broken.push_back("status " + std::to_string(result.status));
    if (result.out.find("Done!") != std::string::npos) broken.push_back("\"Done!\" printed");
    std::set<std::string> names;
    for (const Tree* tree : {&expected.before, &outcome.after}) {
        for (const auto& [name, entry] : *tree) names.insert(name);
    }
    for (const std::string& name : names) {
        const std::optional<Entry> was = entry_in(expected.before, name);
        const std::optional<Entry> now = entry_in(outcome.after, name);
        if (now == was) continue;
        // A temporary file whose removal failed can only stay (the next run
        // leaves it alone).
        if (!was && fault.call.kind == "unlinkat" && fault.error != 0 && name.ends_with(".tmp")) continue;
        // Another link of a file named is named too.
        const std::string file = now ? now->inode.substr(now->inode.find(' ') + 1) : name;
        const bool told = result.out.find("Could not restore") != std::string::npos &&
                          (result.out.find(fs::path(name).filename().string()) != std::string::npos ||
                           result.out.find(fs::path(file).filename().string()) != std::string::npos);
        if (!told) broken.push_back(name + " (" + how_it_differs(now, was) + ") not as before, and not said so");
    }
    std::string text;
    for (const std::string& part : broken) text += (text.empty() ? "" : "; ") + part;
    return text;
}


// ---------------------------------------------------------------- the third round: short writes, reported failures

// Two faults strace cannot make, each in runs of their own:
// - a write cut short, as on a full disk: the file-size limit set halfway
//   into each file the clean run writes (a temporary file from its start,
//   the image's range from its offset), so that the write that crosses it
//   writes part and returns the count, and the next fails (EFBIG);
// - a call that does its work and then reports a failure (EIO), as a file
//   system may when its answer is lost (a network file system that retries
//   a rename): each call, in turn, of those the tools make themselves that
//   change something (support/reported_failures.c, loaded with LD_PRELOAD).
struct LateFault {
    std::optional<rlim_t> file_size_limit;
    std::string reported;  // "NAME:N"
};

std::string late_fault_name(const LateFault& fault) {
    return fault.file_size_limit ? "file-size limit " + std::to_string(*fault.file_size_limit)
                                 : "success of " + fault.reported + " reported as EIO";
}

std::vector<std::string> with_late_fault(const LateFault& fault, const std::vector<std::string>& command,
                                         const fs::path& counts = {}) {
    if (fault.file_size_limit) return command;
    std::vector<std::string> words{"/usr/bin/env", std::string("LD_PRELOAD=") + BITSTRING_REPORTED_FAILURES};
    if (!fault.reported.empty()) words.push_back("BITSTRING_REPORT_FAILURE=" + fault.reported);
    if (!counts.empty()) words.push_back("BITSTRING_COUNT_CALLS=" + counts.string());
    words.insert(words.end(), command.begin(), command.end());
    return words;
}

std::vector<LateFault> late_faults(const Mode& mode, const Expected& expected, const fs::path& fixture,
                                   const std::vector<std::string>& command, const fs::path& scratch) {
    std::vector<LateFault> faults;
    for (const std::string& name : written_names(mode)) {
        const std::optional<Entry> written = entry_in(expected.after, name);
        if (!written) continue;
        const rlim_t limit = name == "rom/game.rom" ? DEST + level_bitstring().size() / 2 : written->size / 2;
        // Above what the run prints, which goes to a file as well.
        if (limit > expected.out.size() + 4096) faults.push_back({limit, {}});
    }
    const fs::path counts = scratch / "late-counts";
    run_in_copy(fixture, with_late_fault({}, command, counts));
    std::ifstream lines(counts);
    std::string kind;
    for (long count = 0; lines >> kind >> count;) {
        for (long n = 1; n <= count; ++n) faults.push_back({std::nullopt, kind + ":" + std::to_string(n)});
    }
    return faults;
}

// A short write must show (status 1, every file as before).  A reported
// failure may be believed (the same) or gone past (status 0, every file new,
// the clean run's stdout), never half of each.
std::string what_broke_late(const Expected& expected, const LateFault& fault, const Outcome& outcome) {
    const RunResult& result = outcome.result;
    if (!result.error.empty()) return "the run failed: " + result.error;
    const bool all_old = outcome.after == expected.before;
    const bool all_new = outcome.after == expected.after;
    std::vector<std::string> broken;
    if (std::string mix = mix_of(expected.before, expected.after, outcome.after); !mix.empty()) {
        broken.push_back(std::move(mix));
    }
    if (result.status == 0) {
        if (fault.file_size_limit) broken.push_back("status 0, but a write was cut short");
        if (!all_new) broken.push_back("status 0, but not every file new");
        if (result.out != expected.out) broken.push_back("status 0, but stdout not the clean run's");
    } else if (result.status == 1) {
        if (!all_old) broken.push_back("status 1, but not every file as before");
        if (result.out.find("Done!") != std::string::npos) broken.push_back("\"Done!\" printed, status 1");
    } else {
        broken.push_back("status " + std::to_string(result.status));
    }
    std::string text;
    for (const std::string& part : broken) text += (text.empty() ? "" : "; ") + part;
    return text;
}

class FaultInjection : public ::testing::TestWithParam<Mode> {};

TEST_P(FaultInjection, EveryFailedCallAndSignalLeavesAllOldOrAllNew) {
    const Setting& s = setting();
    if (!s.skip.empty()) GTEST_SKIP() << s.skip;
    ASSERT_TRUE(s.failure.empty()) << s.failure;
    const Mode& mode = GetParam();
    const auto start = Clock::now();

    TemporaryDirectory scratch("bitstring-fault-mode");
    const fs::path fixture = scratch.path() / "fixture";
    for (const std::string& missing : make_fixture(mode, fixture)) {
        std::printf("[fault injection] %s: the file system here cannot hold %s: that form is not tried\n", mode.name,
                    missing.c_str());
    }
    const std::vector<std::string> command = tool_command(mode);

    Expected expected;
    expected.before = tree_of(fixture);
    const std::string copy_problem = copy_problems(fixture, expected.before, scratch.path());
    ASSERT_TRUE(copy_problem.empty()) << "a copy of the fixture differs from it:" << copy_problem;
    const Outcome clean = run_in_copy(fixture, command);
    ASSERT_EQ(clean.result.status, 0) << clean.result.out << clean.result.error;
    ASSERT_TRUE(clean.result.out.ends_with(text(DONE))) << clean.result.out;
    ASSERT_NE(clean.after, expected.before);
    const std::string new_state_problem = new_state_problems(mode, expected.before, clean.after);
    ASSERT_TRUE(new_state_problem.empty()) << "the clean run breaks the promise:" << new_state_problem;
    expected.after = clean.after;
    expected.out = clean.result.out;

    std::string problem;
    expected.calls = traced_calls(s.strace, fixture, command, expected, scratch.path(), problem);
    ASSERT_TRUE(problem.empty()) << problem;
    const std::string out_of_order = order_problems(calls_with_paths(s.strace, fixture, command, scratch.path()));
    EXPECT_TRUE(out_of_order.empty()) << "the clean run's calls are out of the promised order:" << out_of_order;
    const auto work = std::find_if(expected.calls.begin(), expected.calls.end(), [](const Call& call) {
        return on_standard_output(call) || names_a_fixture_file(call);
    });
    ASSERT_NE(work, expected.calls.end()) << "no call on stdout or on a file of the fixture";
    expected.work_start = work->position;
    for (const Call& call : expected.calls) {
        if (WRITE_CALLS.contains(call.kind) && on_standard_output(call)) expected.done_write = call.position;
    }

    const Plan plan = planned_faults(expected);
    std::vector<std::string> reasons(plan.faults.size());
    std::vector<int> statuses(plan.faults.size());
    in_parallel(plan.faults.size(), [&](std::size_t i) {
        const Fault& fault = plan.faults[i];
        try {
            const Call& call = expected.calls[fault.call];
            const Outcome outcome = run_in_copy(fixture, with_fault(s.strace, call, fault, command));
            reasons[i] = what_broke(expected, fault, outcome);
            statuses[i] = outcome.result.status;
        } catch (const std::exception& error) {
            reasons[i] = std::string("the run's directory could not be made or read: ") + error.what();
        }
    });

    ModeReport report{mode.name, expected.calls.size()};
    std::vector<BrokenRun> broken;
    std::string first_breaks;
    for (std::size_t i = 0; i < plan.faults.size(); ++i) {
        const Fault& fault = plan.faults[i];
        ++(fault.error != 0 ? report.error_runs : report.signal_runs);
        if (reasons[i].empty()) continue;
        broken.push_back({&fault, statuses[i], reasons[i]});
        if (broken.size() <= 8) {
            first_breaks += "\n  " + std::string(mode.name) + ", " + shown(expected.calls[fault.call]) + ", " +
                            fault_name(fault) + ", status " + std::to_string(statuses[i]) + ": " + reasons[i];
        }
    }
    report.broken = broken.size();
    report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("[fault injection] %s: %s\n"
                "  calls: %zu, the work's from call %zu on: %s\n"
                "  runs: %zu with a failed call (each errno of its kind at each call); %zu with a signal (all %zu "
                "at each of the %zu calls that change a file, a descriptor or the signal mask, one at each of the "
                "other %zu); %zu threads, %.1f s\n"
                "  broken: %zu\n%s",
                mode.name, shown(command).c_str(), expected.calls.size(), expected.work_start + 1,
                counted(expected.calls).c_str(), report.error_runs, report.signal_runs, ending_signals().size(),
                plan.calls_with_every_signal, plan.calls_with_one_signal, std::min(plan.faults.size(), pool_size()),
                report.seconds, report.broken, grouped(broken, expected).c_str());
    std::fflush(stdout);
    {
        std::lock_guard lock(reports_mutex);
        reports.push_back(report);
    }
    EXPECT_TRUE(broken.empty()) << broken.size() << " of " << plan.faults.size()
                                << " runs broke the promise; the first:" << first_breaks;

    std::size_t traced_undos = 0;
    std::size_t skipped = 0;
    std::vector<std::string> unsynced;
    const std::vector<SecondFault> second = second_round_plan(s.strace, fixture, command, expected, plan.faults,
                                                              statuses, scratch.path(), traced_undos, skipped,
                                                              unsynced);
    std::string unsynced_text;
    for (const std::string& line : unsynced) unsynced_text += "\n  " + line;
    EXPECT_TRUE(unsynced.empty()) << "an undo's write is not flushed to the disk:" << unsynced_text;
    std::vector<std::string> second_reasons(second.size());
    in_parallel(second.size(), [&](std::size_t i) {
        const SecondFault& fault = second[i];
        try {
            const Call& first = expected.calls[fault.first->call];
            const Outcome outcome =
                run_in_copy(fixture, with_two_faults(s.strace, first, fault.first->error, fault, command));
            second_reasons[i] = what_broke_twice(expected, fault, outcome);
        } catch (const std::exception& error) {
            second_reasons[i] = std::string("the run's directory could not be made or read: ") + error.what();
        }
    });
    std::size_t second_broken = 0;
    std::string second_breaks;
    for (std::size_t i = 0; i < second.size(); ++i) {
        if (second_reasons[i].empty()) continue;
        const SecondFault& fault = second[i];
        if (++second_broken > 8) continue;
        second_breaks += "\n  " + std::string(mode.name) + ", " + shown(expected.calls[fault.first->call]) + " " +
                         errno_name(fault.first->error) + ", then " + shown(fault.call) + " " +
                         (fault.error != 0 ? errno_name(fault.error) : fault.signal->name) + ": " + second_reasons[i];
    }
    std::printf("  second round: %zu refused runs with a failed call inside the step traced whole; %zu runs with a "
                "second fault at each call after it (an error at each, a signal at each but %zu of the first "
                "one's kind); broken: %zu%s\n",
                traced_undos, second.size(), skipped, second_broken, second_breaks.c_str());
    std::fflush(stdout);
    EXPECT_EQ(second_broken, 0u) << "runs with a second fault in the undo broke the promise:" << second_breaks;

    const std::vector<LateFault> late = late_faults(mode, expected, fixture, command, scratch.path());
    std::vector<std::string> late_reasons(late.size());
    in_parallel(late.size(), [&](std::size_t i) {
        try {
            const Outcome outcome = run_in_copy(fixture, with_late_fault(late[i], command), late[i].file_size_limit);
            late_reasons[i] = what_broke_late(expected, late[i], outcome);
        } catch (const std::exception& error) {
            late_reasons[i] = std::string("the run's directory could not be made or read: ") + error.what();
        }
    });
    std::size_t short_writes = 0;
    std::size_t late_broken = 0;
    std::string late_breaks;
    for (std::size_t i = 0; i < late.size(); ++i) {
        if (late[i].file_size_limit) ++short_writes;
        if (late_reasons[i].empty() || ++late_broken > 8) continue;
        late_breaks += "\n  " + std::string(mode.name) + ", " + late_fault_name(late[i]) + ": " + late_reasons[i];
    }
    std::printf("  third round: %zu runs with a write cut short; %zu runs with a call that did its work and "
                "reported a failure; broken: %zu%s\n",
                short_writes, late.size() - short_writes, late_broken, late_breaks.c_str());
    std::fflush(stdout);
    EXPECT_EQ(late_broken, 0u) << "runs with a short write or a failure reported late broke the promise:"
                               << late_breaks;
}

INSTANTIATE_TEST_SUITE_P(Modes, FaultInjection, ::testing::ValuesIn(MODES), NameOfCase());

}  // namespace
