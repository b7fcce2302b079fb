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

// The programs' and the tests' passes from a variant's passes with the loop
// given: the adaptive one, or one loop forced in every block.
template <GreedyPassWithLoop greedy_pass, SinglesLoop loop>
static bool greedy_pass_forced(Bytes deltas, std::uint8_t cache_value, BitWriter& writer) {
    return greedy_pass(deltas, cache_value, writer, loop);
}
template <CopyTableWithLoop copy_table, TableLoop loop>
static CopyTable copy_table_forced(Bytes deltas) {
    return copy_table(deltas, loop);
}

template <GreedyPassWithLoop greedy_pass, CopyTableWithLoop copy_table>
static constexpr SearchVariant search_variant() {
    constexpr GreedyPass adaptive_greedy = greedy_pass_forced<greedy_pass, SinglesLoop::adaptive>;
    constexpr CopyTablePass adaptive_table = copy_table_forced<copy_table, TableLoop::adaptive>;
    return {"",
            adaptive_greedy,
            adaptive_table,
            {adaptive_greedy, greedy_pass_forced<greedy_pass, SinglesLoop::stretches>,
             greedy_pass_forced<greedy_pass, SinglesLoop::groups>},
            {adaptive_table, copy_table_forced<copy_table, TableLoop::branch_free>,
             copy_table_forced<copy_table, TableLoop::branching>}};
}

// Every variant this build holds.  (A CPU with AVX-512BW runs the AVX2
// lanes.)
static constexpr std::pair<InstructionSet, TunedVariant> BUILT_VARIANTS[] = {
    {InstructionSet::portable,
     {search_variant<greedy_pass_portable, copy_table_portable>(), {"", run_lanes_portable}}},
#if defined(BITSTRING_X86_64)
    {InstructionSet::sse2, {search_variant<greedy_pass_sse2, copy_table_sse2>(), {"", run_lanes_sse2}}},
#endif
#if defined(BITSTRING_X86_64_TARGET_ATTRIBUTES)
    {InstructionSet::avx2, {search_variant<greedy_pass_avx2, copy_table_avx2>(), {"", run_lanes_avx2}}},
    {InstructionSet::avx512bw, {search_variant<greedy_pass_avx512bw, copy_table_avx512bw>(), {"", run_lanes_avx2}}},
#endif
};

static std::vector<TunedVariant> probe_tuned_variants() {
    std::vector<TunedVariant> runnable;
    for (const InstructionSet set : runnable_instruction_sets()) {
        for (const auto& [made_for, variant] : BUILT_VARIANTS) {
            if (made_for != set) continue;
            runnable.push_back(variant);
            runnable.back().search.name = instruction_set_name(set);
            runnable.back().lanes.name = instruction_set_name(set);
        }
    }
    return runnable;
}

static std::span<const TunedVariant> runnable_tuned_variants() {
    static const std::vector<TunedVariant> variants = probe_tuned_variants();
    return variants;
}

}  // namespace bitstring
