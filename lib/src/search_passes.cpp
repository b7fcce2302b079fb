// The copy search's passes of every instruction set: the greedy pass and
// the copy table, each compiled with the kernels of the instruction set
// inlined, under its target attribute, and flattened so that every helper
// they share is inlined in each and leaves no copy of its own.
#include "copy_kernels.hpp"
#include "copy_search.hpp"
#include "copy_table.hpp"
#include "cpu_features.hpp"
#include "greedy_pass.hpp"

namespace bitstring {

// One definition per instruction set: its name, its target attribute (empty
// for the sets that x86-64 or plain C++ always run), its byte comparison,
// its count of the copies that reach an end and its way of coding single
// deltas.
#define BITSTRING_SEARCH_PASSES(SET, TARGET, EQUAL_MASK, REACHING_COUNT, SINGLES)                            \
    [[TARGET, gnu::flatten]] bool greedy_pass_##SET(Bytes deltas, std::uint8_t cache_value, BitWriter& writer, \
                                                    SinglesLoop loop) {                                       \
        return block_greedy_pass<EQUAL_MASK, SINGLES>(deltas, cache_value, writer, loop);                     \
    }                                                                                                         \
    [[TARGET, gnu::flatten]] CopyTable copy_table_##SET(Bytes deltas, TableLoop loop) {                       \
        return block_copy_table<EQUAL_MASK, REACHING_COUNT>(deltas, loop);                                    \
    }

BITSTRING_SEARCH_PASSES(portable, , equal_mask_portable, reaching_count_portable, SingleTokens)
#if defined(BITSTRING_X86_64)
BITSTRING_SEARCH_PASSES(sse2, , equal_mask_sse2, reaching_count_sse2, SingleTokens)
#endif
#if defined(BITSTRING_X86_64_TARGET_ATTRIBUTES)
BITSTRING_SEARCH_PASSES(avx2, BITSTRING_TARGET_AVX2, equal_mask_avx2, reaching_count_sse2, SingleTokens)
BITSTRING_SEARCH_PASSES(avx512bw, BITSTRING_TARGET_AVX512BW, equal_mask_avx512, reaching_count_avx512,
                        PackedSingles)
#endif

#undef BITSTRING_SEARCH_PASSES

}  // namespace bitstring
