// The copy search's passes of every instruction set: the greedy pass and
// the copy table, each compiled with the kernels of the instruction set
// inlined, under its target attribute, and flattened so that every helper
// they share is inlined in each and leaves no copy of its own.  Each loop is
// a template argument, so that the programs' adaptive passes compile with
// the loop known; the passes with one loop forced, which only the tests run,
// come from this file compiled once more into the testing library
// (testing/forced_loops.cpp), which defines BITSTRING_SEARCH_SET_GIVES.
#include "copy_kernels.hpp"
#include "copy_search.hpp"
#include "copy_table.hpp"
#include "cpu_features.hpp"
#include "greedy_pass.hpp"

namespace bitstring {

// What a set's definition gives from its pass templates: here the set's
// SearchVariant, search_SET, with the adaptive loops.
#if !defined(BITSTRING_SEARCH_SET_GIVES)
#define BITSTRING_SEARCH_SET_GIVES(SET)                                                                  \
    constexpr SearchVariant search_##SET = {"", greedy_pass_##SET<SinglesLoop::adaptive>,                \
                                            copy_table_##SET<TableLoop::adaptive>};
#endif

// One definition per instruction set: its name, its target attribute (empty
// for the sets that x86-64, plain C++ or the module's build always run), its
// byte comparison, its count of the copies that reach an end and its way of
// coding single deltas.  It defines the set's passes for every loop and what
// BITSTRING_SEARCH_SET_GIVES makes of them.
#define BITSTRING_SEARCH_VARIANT(SET, TARGET, EQUAL_MASK, REACHING_COUNT, SINGLES)                      \
    template <SinglesLoop loop>                                                                          \
    [[TARGET, gnu::flatten]] static bool greedy_pass_##SET(Bytes deltas, std::uint8_t cache_value,       \
                                                           BitWriter& writer) {                          \
        return block_greedy_pass<EQUAL_MASK, SINGLES>(deltas, cache_value, writer, loop);                \
    }                                                                                                    \
    template <TableLoop loop>                                                                            \
    [[TARGET, gnu::flatten]] static CopyTable copy_table_##SET(Bytes deltas) {                           \
        return block_copy_table<EQUAL_MASK, REACHING_COUNT>(deltas, loop);                               \
    }                                                                                                    \
    BITSTRING_SEARCH_SET_GIVES(SET)

BITSTRING_SEARCH_VARIANT(portable, , equal_mask_portable, reaching_count_portable, SingleTokens)
#if defined(BITSTRING_X86_64)
BITSTRING_SEARCH_VARIANT(sse2, , equal_mask_sse2, reaching_count_sse2, SingleTokens)
#endif
#if defined(BITSTRING_X86_64_TARGET_ATTRIBUTES)
BITSTRING_SEARCH_VARIANT(avx2, BITSTRING_TARGET_AVX2, equal_mask_avx2, reaching_count_sse2, SingleTokens)
BITSTRING_SEARCH_VARIANT(avx512bw, BITSTRING_TARGET_AVX512BW, equal_mask_avx512, reaching_count_avx512,
                         PackedSingles)
#endif
#if defined(BITSTRING_WASM_SIMD128)
BITSTRING_SEARCH_VARIANT(simd128, , equal_mask_simd128, reaching_count_simd128, SingleTokens)
#endif

#undef BITSTRING_SEARCH_VARIANT
#undef BITSTRING_SEARCH_SET_GIVES

}  // namespace bitstring
