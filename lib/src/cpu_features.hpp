// Which CPU-specific code this build can hold, for the files that have
// variants of their inner loops by instruction set.
#pragma once

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define BITSTRING_X86_64 1
#endif

// AVX2 and AVX-512 code needs GCC or Clang for its target attributes.  (The
// MinGW compilers do not align the stack for 32-byte values; the build has
// their assembler encode every aligned vector move as an unaligned one, see
// lib/CMakeLists.txt.)
#if defined(BITSTRING_X86_64) && (defined(__GNUC__) || defined(__clang__))
#define BITSTRING_AVX2 1
#endif
