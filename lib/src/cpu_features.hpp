// The instruction sets that the tuned inner loops (the copy search, the
// side-by-side lanes of the optimal parse) have variants for, which of them
// this build holds and this CPU runs: one probe, and one list of variants
// (variants.cpp) for every file with such variants.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
// SSE2 is part of x86-64: its code needs no attribute and runs everywhere.
#define BITSTRING_X86_64 1
#endif

// x86-64 with the `target` attributes of GCC and Clang, which let single
// functions use AVX2, AVX-512BW, BMI2 and POPCNT in a build for plain x86-64.
// (The MinGW compilers do not align the stack for 32- and 64-byte values;
// lib/CMakeLists.txt has their assembler encode every aligned vector move of
// the library as an unaligned one.)
#if defined(BITSTRING_X86_64) && (defined(__GNUC__) || defined(__clang__))
#define BITSTRING_X86_64_TARGET_ATTRIBUTES 1
// The target attribute of every function of a variant: what the CPU must run
// for that variant to be chosen (see the list in cpu_features.cpp).
#define BITSTRING_TARGET_AVX2 gnu::target("avx2")
#define BITSTRING_TARGET_AVX512BW gnu::target("avx512bw,bmi2,popcnt")
#endif

// WebAssembly with the 128-bit SIMD instructions, chosen when the module is
// compiled (-msimd128): an engine that lacks them refuses the whole module,
// so a build that holds the variant always runs it.
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define BITSTRING_WASM_SIMD128 1
#endif

namespace bitstring {

// What the CPU runs of the instruction sets the variants use, probed once.
struct CpuFeatures {
    bool sse2 = false;
    bool avx2 = false;
    bool avx512bw = false;
    bool bmi2 = false;
    bool popcnt = false;
};
const CpuFeatures& cpu_features();

// The variants, from plain C++ to the widest vectors.  Each is named for the
// instruction set its code is written for, the same on every platform.
enum class InstructionSet { portable, sse2, avx2, avx512bw, simd128 };
const char* instruction_set_name(InstructionSet set);

// The variants this build holds and this CPU runs, portable first, the
// fastest last.
std::span<const InstructionSet> runnable_instruction_sets();

// Eight bytes as one number, the first byte the most significant: the
// decoder's look at the stream and the bit packers' stores.  Compilers make
// a load or store and a byte swap of the plain code; WebAssembly has no byte
// swap, which then takes some twenty instructions, and one shuffle of a
// vector does it.
#if defined(BITSTRING_WASM_SIMD128)
inline v128_t reversed_bytes(v128_t word) {
    return wasm_i8x16_shuffle(word, word, 7, 6, 5, 4, 3, 2, 1, 0, 8, 9, 10, 11, 12, 13, 14, 15);
}
#endif

inline std::uint64_t load_big_endian(const std::uint8_t* bytes) {
#if defined(BITSTRING_WASM_SIMD128)
    return static_cast<std::uint64_t>(wasm_i64x2_extract_lane(reversed_bytes(wasm_v128_load64_zero(bytes)), 0));
#else
    // (From a copy: GCC makes a load and a byte swap of the loop over a
    // local array, bytes one at a time of the loop over the pointer.)
    std::uint8_t copy[8];
    std::memcpy(copy, bytes, sizeof copy);
    std::uint64_t word = 0;
    for (const std::uint8_t byte : copy) word = (word << 8) | byte;
    return word;
#endif
}

inline void store_big_endian(std::uint64_t value, std::uint8_t* out) {
#if defined(BITSTRING_WASM_SIMD128)
    wasm_v128_store64_lane(out, reversed_bytes(wasm_i64x2_splat(static_cast<std::int64_t>(value))), 0);
#else
#if defined(__GNUC__) || defined(__clang__)
    if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
    if constexpr (std::endian::native == std::endian::little || std::endian::native == std::endian::big) {
        std::memcpy(out, &value, sizeof value);
        return;
    }
#endif
    for (unsigned k = 0; k < 8; ++k) out[k] = static_cast<std::uint8_t>(value >> (56 - 8 * k));
#endif
}

}  // namespace bitstring
