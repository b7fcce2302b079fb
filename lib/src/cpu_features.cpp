/*
 * Works out which variants of the tuned loops can run here, from two sources: macros fixed at
 * compile time and CPU flags read at run time. The flags are read on first use and kept in a
 * function-local static; the list of runnable variants is built from them, also once. Later calls
 * return the same objects, and C++ makes that first initialisation safe between threads.
 */
#include "cpu_features.hpp"

#include <vector>

namespace bitstring {
namespace {

CpuFeatures probe_cpu_features() {
    CpuFeatures features;
#if defined(BITSTRING_X86_64_TARGET_ATTRIBUTES)
    // Needed in case a static initialiser gets here before the runtime's own constructor has
    // filled in the CPU data.
    __builtin_cpu_init();
    features.sse2 = __builtin_cpu_supports("sse2");
    features.avx2 = __builtin_cpu_supports("avx2");
    features.avx512bw = __builtin_cpu_supports("avx512bw");
    features.bmi2 = __builtin_cpu_supports("bmi2");
    features.popcnt = __builtin_cpu_supports("popcnt");
#elif defined(BITSTRING_X86_64)
    // Without target attributes nothing is probed: SSE2 is given on x86-64, and the other flags
    // keep their default, false.
    features.sse2 = true;
#endif
    return features;
}

// Whether this build holds the variant and this CPU runs it: the features
// here are those of the variant's target attribute in cpu_features.hpp.
bool runs(InstructionSet set, [[maybe_unused]] const CpuFeatures& cpu) {
    switch (set) {
    case InstructionSet::portable:
        return true;
    case InstructionSet::sse2:
#if defined(BITSTRING_X86_64)
        return cpu.sse2;
#else
        return false;
#endif
    case InstructionSet::avx2:
#if defined(BITSTRING_X86_64_TARGET_ATTRIBUTES)
        return cpu.avx2;
#else
        return false;
#endif
    case InstructionSet::avx512bw:
        // Besides AVX-512BW, the variant codes single tokens with BMI2's bit
        // extract and deposit and counts bits with POPCNT.
#if defined(BITSTRING_X86_64_TARGET_ATTRIBUTES)
        return cpu.avx512bw && cpu.bmi2 && cpu.popcnt;
#else
        return false;
#endif
    case InstructionSet::simd128:
#if defined(BITSTRING_WASM_SIMD128)
        return true;
#else
        return false;
#endif
    }
    // Reached only by a value outside the enumerators, which counts as not runnable.
    return false;
}

std::vector<InstructionSet> probe_runnable_instruction_sets() {
    std::vector<InstructionSet> sets;
    // The order here is the order of the result, so a new variant must be added by hand at its
    // place in speed. With avx512bw but no bmi2, an x86-64 build gives portable, sse2, avx2.
    for (const InstructionSet set : {InstructionSet::portable, InstructionSet::sse2, InstructionSet::avx2,
                                     InstructionSet::avx512bw, InstructionSet::simd128}) {
        if (runs(set, cpu_features())) sets.push_back(set);
    }
    return sets;
}

}  // namespace

const CpuFeatures& cpu_features() {
    static const CpuFeatures features = probe_cpu_features();
    return features;
}

const char* instruction_set_name(InstructionSet set) {
    switch (set) {
    case InstructionSet::portable:
        return "portable";
    case InstructionSet::sse2:
        return "sse2";
    case InstructionSet::avx2:
        return "avx2";
    case InstructionSet::avx512bw:
        return "avx512bw";
    case InstructionSet::simd128:
        return "simd128";
    }
    return "";
}

std::span<const InstructionSet> runnable_instruction_sets() {
    // Static because the span returned points into it.
    static const std::vector<InstructionSet> sets = probe_runnable_instruction_sets();
    return sets;
}

}  // namespace bitstring
