// Keeps the shared library and the programs loadable on glibc 2.17 and
// later although they are built against a newer one.  The newer glibc gives
// a few functions new symbol versions, and the static C++ runtime linked in
// uses some functions that older versions lack; the linker's --wrap option
// (compat/CMakeLists.txt) sends every reference to them, from our code and
// from the runtime's, to the functions here, which reach the oldest version
// glibc still exports or do the work with older calls.
//
// Only for x86-64 GNU/Linux, whose first symbol version is GLIBC_2.2.5.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" {

// The versions from before glibc 2.34 moved them from libpthread into libc
// itself (the binaries load libpthread.so.0 for older systems, see
// compat/CMakeLists.txt).
int bitstring_pthread_once_2_2_5(pthread_once_t* once, void (*routine)());
int bitstring_pthread_key_create_2_2_5(pthread_key_t* key, void (*destructor)(void*));
__asm__(".symver bitstring_pthread_once_2_2_5, pthread_once@GLIBC_2.2.5");
__asm__(".symver bitstring_pthread_key_create_2_2_5, __pthread_key_create@GLIBC_2.2.5");

int __wrap_pthread_once(pthread_once_t* once, void (*routine)()) {
    return bitstring_pthread_once_2_2_5(once, routine);
}

int __wrap___pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    return bitstring_pthread_key_create_2_2_5(key, destructor);
}

// glibc 2.32 tells through this byte that the process has one thread, so
// that the C++ runtime may skip atomic operations.  Always "not known to be
// single-threaded": the runtime then always takes the safe path.
__attribute__((visibility("hidden"))) char __wrap___libc_single_threaded = 0;

// getentropy (2.25) and arc4random (2.36), which std::random_device may use,
// by the getrandom system call (Linux 3.17), or from /dev/urandom on an
// older kernel.
namespace {

bool read_urandom(unsigned char* bytes, std::size_t length) {
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (length > 0) {
        const ssize_t got = read(fd, bytes, length);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes += got;
        length -= static_cast<std::size_t>(got);
    }
    close(fd);
    return length == 0;
}

}  // namespace

int __wrap_getentropy(void* buffer, std::size_t length) {
    if (length > 256) {
        errno = EIO;
        return -1;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        const long got = syscall(SYS_getrandom, bytes, length, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == ENOSYS) return read_urandom(bytes, length) ? 0 : -1;
        if (got <= 0) return -1;
        bytes += got;
        length -= static_cast<std::size_t>(got);
    }
    return 0;
}

std::uint32_t __wrap_arc4random() {
    std::uint32_t value = 0;
    if (__wrap_getentropy(&value, sizeof value) != 0) std::abort();  // arc4random cannot fail
    return value;
}

// _dl_find_object (2.35), which the C++ runtime's unwinder asks for the
// exception tables of the object holding an address: found here by walking
// the loaded objects as the unwinder did before it.
namespace {

struct FoundObject {
    std::uintptr_t address;
    dl_find_object* result;
    bool found;
};

int find_object(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<FoundObject*>(data);
    std::uintptr_t start = UINTPTR_MAX, end = 0;
    bool holds = false;
    const void* eh_frame = nullptr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const std::uintptr_t first = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD) {
            const std::uintptr_t last = first + segment.p_memsz;
            if (first < start) start = first;
            if (last > end) end = last;
            if (search->address >= first && search->address < last) holds = true;
        } else if (segment.p_type == PT_GNU_EH_FRAME) {
            eh_frame = reinterpret_cast<const void*>(first);
        }
    }
    if (!holds) return 0;
    *search->result = {};
    search->result->dlfo_map_start = reinterpret_cast<void*>(start);
    search->result->dlfo_map_end = reinterpret_cast<void*>(end);
    search->result->dlfo_eh_frame = const_cast<void*>(eh_frame);
    search->found = true;
    return 1;
}

}  // namespace

int __wrap__dl_find_object(void* address, dl_find_object* result) {
    FoundObject search{reinterpret_cast<std::uintptr_t>(address), result, false};
    dl_iterate_phdr(find_object, &search);
    return search.found ? 0 : -1;
}

}  // extern "C"
