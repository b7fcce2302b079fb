#!/usr/bin/env bash
# Checks that what ships carries no test hook: none of the testing
# library's functions (testing/: those of namespace bitstring, but for the
# anonymous namespace's) and none of the hooks by name is in any of the
# files, whose symbol tables nm reads (each must have one).  With an empty
# TESTING-LIBRARY, the hooks by name alone.
# Usage: tests/shipped_symbols.sh TESTING-LIBRARY FILE...
#    or: tests/shipped_symbols.sh TESTING-LIBRARY --installed BUILD-DIR PREFIX
#        (installs the build into PREFIX and checks the installed libraries
#        and programs)
set -euo pipefail
testing=$1
shift
if [ "${1:-}" = --installed ]; then
  rm -rf "$3"
  cmake --install "$2" --prefix "$3" >/dev/null
  set -- "$3"/lib/libbitstring.so.1 "$3"/lib/libbitstring.a "$3"/lib/libbitstring_core.a \
    "$3"/bin/repacker "$3"/bin/unpacker
fi

# Defined functions, demangled, one a line, without their clones' suffixes.
functions() { nm -C --defined-only "$1" 2>/dev/null | sed -n 's/^[0-9a-f]* [tTW] //p' | sed 's/ \[clone [^]]*\]$//'; }

# The hooks by name: the header-only ones and the passes with a forced loop
# (SinglesLoop and TableLoop 1 and 2) as well.
named_hooks='parse_hex|put_bits\(bitstring::BitWriter|BitWriter::put_bits|put_single_delta|decode_deltas|reference_fewest_bits|reference_optimal_length|FewestBitsTable|EveryPositionWithByCopy|greedy_pass_with|copy_table_with|\(bitstring::(SinglesLoop|TableLoop)\)[12]>'
status=0
testing_functions=
if [ -n "$testing" ]; then
  # Those of namespace bitstring (not the standard library's templates it
  # instantiates, nor the compiler's and the sanitizers' own).
  testing_functions=$(functions "$testing" | grep -E '(^| )bitstring::' | grep -v '(anonymous namespace)' | sort -u)
  for expected in 'reference_fewest_bits' 'greedy_pass_with' 'copy_table_portable<(bitstring::TableLoop)1>'; do
    if ! grep -qF "$expected" <<<"$testing_functions"; then
      echo "FAIL: the testing library $testing has no $expected: nothing to compare with"
      status=1
    fi
  done
fi

for file in "$@"; do
  shipped=$(functions "$file" | sort -u)
  if ! grep -q '^bitstring::\|[ <]bitstring::' <<<"$shipped"; then
    echo "FAIL: $file: no symbol table of the library's functions"
    status=1
    continue
  fi
  found=$( (comm -12 <(echo "$testing_functions") <(echo "$shipped"); grep -E "$named_hooks" <<<"$shipped" || true) | sort -u)
  if [ -n "$found" ]; then
    echo "FAIL: $file carries test hooks:"
    sed 's/^/  /' <<<"$found"
    status=1
  else
    echo "ok: $file ($(wc -l <<<"$shipped") functions): no test hook"
  fi
done
exit $status
