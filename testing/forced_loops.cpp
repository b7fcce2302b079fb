// The passes with each loop forced: the library's search_passes.cpp compiled
// once more, its definition of an instruction set giving here the set's
// passes by loop, listed under the set as the program starts.
#include "forced_loops.hpp"

#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "cpu_features.hpp"

namespace bitstring {
namespace {

struct ForcedLoops {
    InstructionSet set;
    // By the loop's value; none at adaptive, the variant's own pass.
    std::array<GreedyPass, 3> greedy_pass_by_loop;
    std::array<CopyTablePass, 3> copy_table_by_loop;
};

// Every set's passes by loop, one entry per set that this build holds.
std::vector<ForcedLoops>& forced_loops_of_every_set() {
    static std::vector<ForcedLoops> every_set;
    return every_set;
}

bool list_forced_loops(const ForcedLoops& loops) {
    forced_loops_of_every_set().push_back(loops);
    return true;
}

// The entry of the variant's instruction set, which names the variant.
const ForcedLoops& forced_loops_of(const SearchVariant& variant) {
    for (const ForcedLoops& loops : forced_loops_of_every_set()) {
        if (std::strcmp(instruction_set_name(loops.set), variant.name) == 0) return loops;
    }
    throw std::logic_error("no passes by loop for the variant");
}

}  // namespace

GreedyPass greedy_pass_with(const SearchVariant& variant, SinglesLoop loop) {
    if (loop == SinglesLoop::adaptive) return variant.greedy_pass;
    return forced_loops_of(variant).greedy_pass_by_loop[static_cast<std::size_t>(loop)];
}

CopyTablePass copy_table_with(const SearchVariant& variant, TableLoop loop) {
    if (loop == TableLoop::adaptive) return variant.copy_table;
    return forced_loops_of(variant).copy_table_by_loop[static_cast<std::size_t>(loop)];
}

}  // namespace bitstring

// What each set's definition in search_passes.cpp gives here: its entry.
#define BITSTRING_SEARCH_SET_GIVES(SET)                                                                   \
    [[maybe_unused]] static const bool forced_loops_listed_##SET = list_forced_loops(                    \
        {InstructionSet::SET,                                                                             \
         {nullptr, greedy_pass_##SET<SinglesLoop::stretches>, greedy_pass_##SET<SinglesLoop::groups>},    \
         {nullptr, copy_table_##SET<TableLoop::branch_free>, copy_table_##SET<TableLoop::branching>}});

#include "search_passes.cpp"
