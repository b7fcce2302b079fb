// The copy search's passes of every instruction set: the greedy pass and
// the copy table, each compiled with the kernels of the instruction set
// inlined, under its target attribute, and flattened so that every helper
// they share is inlined in each and leaves no copy of its own.  Each loop a
// test can force is a pass of its own, so that the programs' adaptive
// passes compile with the loop known.
#include "copy_kernels.hpp"
#include "copy_search.hpp"
#include "copy_table.hpp"
#include "cpu_features.hpp"
#include "greedy_pass.hpp"

namespace bitstring {

// One definition per instruction set: its name, its target attribute (empty
// for the sets that x86-64, plain C++ or the module's build always run), its
// byte comparison, its count of the copies that reach an end and its way of
// coding single deltas.  It defines the set's SearchVariant, search_SET.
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
    constexpr SearchVariant search_##SET = {                                                             \
        "",                                                                                              \
        greedy_pass_##SET<SinglesLoop::adaptive>,                                                        \
        copy_table_##SET<TableLoop::adaptive>,                                                           \
        {greedy_pass_##SET<SinglesLoop::adaptive>, greedy_pass_##SET<SinglesLoop::stretches>,            \
         greedy_pass_##SET<SinglesLoop::groups>},                                                        \
        {copy_table_##SET<TableLoop::adaptive>, copy_table_##SET<TableLoop::branch_free>,                \
         copy_table_##SET<TableLoop::branching>}};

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

}  // namespace bitstring
