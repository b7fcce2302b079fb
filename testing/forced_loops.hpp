// The copy search's passes with one loop forced in every block, so that a
// test can check each loop of every variant against the exhaustive search.
// The programs run only the adaptive passes (SearchVariant).
#pragma once

#include "copy_search.hpp"

namespace bitstring {

// The variant's pass with `loop`; at adaptive, the variant's own.
GreedyPass greedy_pass_with(const SearchVariant& variant, SinglesLoop loop);
CopyTablePass copy_table_with(const SearchVariant& variant, TableLoop loop);

}  // namespace bitstring
