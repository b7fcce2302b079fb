// The part of compat/glibc_floor.cpp that only a program needs: its start
// and the stat calls, which glibc 2.33 and 2.34 gave new symbol versions.
#include <sys/stat.h>

extern "C" {

using MainFunction = int (*)(int, char**, char**);
using InitFunction = void (*)(int, char**, char**);

// The start as glibc before 2.34 exported it.
int bitstring_libc_start_main_2_2_5(MainFunction main, int argc, char** argv, InitFunction init,
                                    void (*fini)(), void (*rtld_fini)(), void* stack_end);
__asm__(".symver bitstring_libc_start_main_2_2_5, __libc_start_main@GLIBC_2.2.5");

// The program's constructors: its _init and its .init_array, bounds set by
// the linker.
void _init();
extern InitFunction __init_array_start[] __attribute__((visibility("hidden")));
extern InitFunction __init_array_end[] __attribute__((visibility("hidden")));

namespace {

// What the start files of older glibc versions passed as `init` (a glibc
// of 2.34 or later runs the constructors itself when `init` is null, an
// older one only through `init`), so that they run once on either.
void run_constructors(int argc, char** argv, char** environment) {
    _init();
    for (InitFunction* constructor = __init_array_start; constructor != __init_array_end; ++constructor) {
        (*constructor)(argc, argv, environment);
    }
}

}  // namespace

int __wrap___libc_start_main(MainFunction main, int argc, char** argv, InitFunction init, void (*fini)(),
                             void (*rtld_fini)(), void* stack_end) {
    if (init == nullptr) init = run_constructors;
    return bitstring_libc_start_main_2_2_5(main, argc, argv, init, fini, rtld_fini, stack_end);
}

// The stat calls through the entry points they had before 2.33 (still
// exported), with the x86-64 structure version 1.
constexpr int STAT_VERSION = 1;
int __fxstat(int version, int fd, struct stat* status);
int __xstat(int version, const char* path, struct stat* status);
int __lxstat(int version, const char* path, struct stat* status);
int __fxstatat(int version, int directory, const char* path, struct stat* status, int flags);

int __wrap_fstat(int fd, struct stat* status) { return __fxstat(STAT_VERSION, fd, status); }
int __wrap_stat(const char* path, struct stat* status) { return __xstat(STAT_VERSION, path, status); }
int __wrap_lstat(const char* path, struct stat* status) { return __lxstat(STAT_VERSION, path, status); }
int __wrap_fstatat(int directory, const char* path, struct stat* status, int flags) {
    return __fxstatat(STAT_VERSION, directory, path, status, flags);
}

}  // extern "C"
