/* Loaded into a tool with LD_PRELOAD by the fault injector: the calls below
 * are made as asked, and one of them, once it has succeeded, reports a
 * failure all the same (-1 or EOF, errno EIO), as a file system may do when
 * its answer is lost after the work was done (a network file system that
 * retries a rename, say).  strace cannot do this: its injected errors skip
 * the call.
 *
 * BITSTRING_REPORT_FAILURE=NAME:N   the N-th call of NAME (from 1) succeeds
 *                                    and reports a failure
 * BITSTRING_COUNT_CALLS=FILE        at exit, writes "NAME COUNT" lines to FILE
 *
 * Only calls the tools make themselves pass through here (the C library's
 * own, inside stdio, do not). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

enum { FSYNC, RENAMEAT, LINKAT, UNLINKAT, FCHMOD, FCHOWN, FSETXATTR, FLOCK, CLOSE, FCLOSE, KINDS };
static const char* const names[KINDS] = {"fsync",  "renameat",  "linkat", "unlinkat", "fchmod",
                                          "fchown", "fsetxattr", "flock",  "close",    "fclose"};
static long calls[KINDS];

/* Counts the call; true when its success is to be reported as a failure. */
static int reported_failed(int kind, int succeeded) {
    const long ordinal = ++calls[kind];
    const char* wanted = getenv("BITSTRING_REPORT_FAILURE");
    if (!succeeded || wanted == NULL) return 0;
    const size_t length = strlen(names[kind]);
    if (strncmp(wanted, names[kind], length) != 0 || wanted[length] != ':') return 0;
    if (strtol(wanted + length + 1, NULL, 10) != ordinal) return 0;
    errno = EIO;
    return 1;
}

__attribute__((destructor)) static void write_counts(void) {
    const char* file_name = getenv("BITSTRING_COUNT_CALLS");
    if (file_name == NULL) return;
    FILE* file = fopen(file_name, "w");
    if (file == NULL) return;
    for (int kind = 0; kind < KINDS; ++kind) fprintf(file, "%s %ld\n", names[kind], calls[kind]);
    fclose(file);
}

/* Through an integer: ISO C has no cast from an object pointer to a function pointer. */
#define REAL(name) ((__typeof__(&name))(uintptr_t)dlsym(RTLD_NEXT, #name))

int fsync(int descriptor) {
    const int result = REAL(fsync)(descriptor);
    return reported_failed(FSYNC, result == 0) ? -1 : result;
}

int renameat(int from_directory, const char* from, int to_directory, const char* to) {
    const int result = REAL(renameat)(from_directory, from, to_directory, to);
    return reported_failed(RENAMEAT, result == 0) ? -1 : result;
}

int linkat(int from_directory, const char* from, int to_directory, const char* to, int flags) {
    const int result = REAL(linkat)(from_directory, from, to_directory, to, flags);
    return reported_failed(LINKAT, result == 0) ? -1 : result;
}

int unlinkat(int directory, const char* name, int flags) {
    const int result = REAL(unlinkat)(directory, name, flags);
    return reported_failed(UNLINKAT, result == 0) ? -1 : result;
}

int fchmod(int descriptor, mode_t mode) {
    const int result = REAL(fchmod)(descriptor, mode);
    return reported_failed(FCHMOD, result == 0) ? -1 : result;
}

int fchown(int descriptor, uid_t owner, gid_t group) {
    const int result = REAL(fchown)(descriptor, owner, group);
    return reported_failed(FCHOWN, result == 0) ? -1 : result;
}

int fsetxattr(int descriptor, const char* name, const void* value, size_t size, int flags) {
    const int result = REAL(fsetxattr)(descriptor, name, value, size, flags);
    return reported_failed(FSETXATTR, result == 0) ? -1 : result;
}

int flock(int descriptor, int operation) {
    const int result = REAL(flock)(descriptor, operation);
    return reported_failed(FLOCK, result == 0) ? -1 : result;
}

int close(int descriptor) {
    const int result = REAL(close)(descriptor);
    return reported_failed(CLOSE, result == 0) ? -1 : result;
}

int fclose(FILE* file) {
    const int result = REAL(fclose)(file);
    return reported_failed(FCLOSE, result == 0) ? EOF : result;
}
