// The one list of the tuned code's variants: for each instruction set this
// build holds, its copy search passes and its lanes, and of them those this
// CPU runs.
#include <array>
#include <span>
#include <vector>

#include "copy_search.hpp"
#include "cpu_features.hpp"
#include "lanes.hpp"

namespace bitstring {
namespace {

struct TunedVariant {
    SearchVariant search;
    LaneVariant lanes;
};

// A variant as this build holds it.
struct BuiltVariant {
    InstructionSet set;
    const SearchVariant* search;
    RunLanes run_lanes;
};

}  // namespace

// The variants this CPU runs, in the order of runnable_instruction_sets():
// the portable one first, the fastest last.
static std::span<const TunedVariant> runnable_tuned_variants();

std::span<const SearchVariant> search_variants() {
    static const std::vector<SearchVariant> variants = [] {
        std::vector<SearchVariant> searches;
        for (const TunedVariant& variant : runnable_tuned_variants()) searches.push_back(variant.search);
        return searches;
    }();
    return variants;
}

const SearchVariant& fastest_search() { return search_variants().back(); }

std::span<const LaneVariant> lane_variants() {
    static const std::vector<LaneVariant> variants = [] {
        std::vector<LaneVariant> lanes;
        for (const TunedVariant& variant : runnable_tuned_variants()) {
            // A set without lanes of its own runs those of the set below it.
            if (lanes.empty() || variant.lanes.run != lanes.back().run) lanes.push_back(variant.lanes);
        }
        return lanes;
    }();
    return variants;
}

void run_lanes(Bytes deltas, Bytes earliest_back, LaneRecurrence& lanes, std::uint16_t* steps) {
    lane_variants().back().run(deltas, earliest_back, lanes, steps);
}

// Every variant this build holds.  (A CPU with AVX-512BW runs the AVX2
// lanes.)
static constexpr BuiltVariant BUILT_VARIANTS[] = {
    {InstructionSet::portable, &search_portable, run_lanes_portable},
#if defined(BITSTRING_X86_64)
    {InstructionSet::sse2, &search_sse2, run_lanes_sse2},
#endif
#if defined(BITSTRING_X86_64_TARGET_ATTRIBUTES)
    {InstructionSet::avx2, &search_avx2, run_lanes_avx2},
    {InstructionSet::avx512bw, &search_avx512bw, run_lanes_avx2},
#endif
#if defined(BITSTRING_WASM_SIMD128)
    {InstructionSet::simd128, &search_simd128, run_lanes_simd128},
#endif
};

static std::vector<TunedVariant> probe_tuned_variants() {
    std::vector<TunedVariant> runnable;
    for (const InstructionSet set : runnable_instruction_sets()) {
        for (const BuiltVariant& built : BUILT_VARIANTS) {
            if (built.set != set) continue;
            TunedVariant variant{*built.search, {"", built.run_lanes}};
            variant.search.name = instruction_set_name(set);
            variant.lanes.name = instruction_set_name(set);
            runnable.push_back(variant);
        }
    }
    return runnable;
}

static std::span<const TunedVariant> runnable_tuned_variants() {
    static const std::vector<TunedVariant> variants = probe_tuned_variants();
    return variants;
}

}  // namespace bitstring
