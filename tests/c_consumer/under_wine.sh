#!/usr/bin/env bash
# Installs the C library of the Windows build (component c_library) into a
# scratch folder, checks it (bitstring.dll exports the C functions alone and
# imports only DLLs of Windows itself and carries a version resource; the
# import libraries, bitstring.def, the header and the CMake package are
# there), builds the C consumer with MinGW against the installed header and
# import library, and compares it, run under Wine beside bitstring.dll, with
# the native programs (compare.sh); a second build, linked with the
# MSVC-style import library bitstring.lib, runs the consumer's checks.  Wine's prefix and server are the
# caller's (scripts/test-windows.sh).
# Usage: under_wine.sh WINDOWS-BUILD WORK-DIR REPACKER UNPACKER RUN-RETRYING
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 work=$2 repacker=$3 unpacker=$4 run_retrying=$5
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" --component c_library >/dev/null
# shellcheck source=../../scripts/checks.sh
source "$here/../../scripts/checks.sh"

dll="$prefix/bitstring.dll"
check "bitstring.dll, its import library and the header are installed" \
  test -f "$dll" -a -f "$prefix/lib/libbitstring.dll.a" -a -f "$prefix/include/bitstring/bitstring.h"
check "bitstring.def, bitstring.lib and the CMake package are installed" \
  test -f "$prefix/lib/bitstring.def" -a -f "$prefix/lib/bitstring.lib" -a -f "$prefix/lib/cmake/bitstring/bitstringConfig.cmake"
exported() { x86_64-w64-mingw32-objdump -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort; }
check "bitstring.dll exports only the C functions" cmp -s <(exported) <(printf '%s\n' \
  bitstring_error_message bitstring_pack bitstring_pack_bound bitstring_unpack bitstring_unpack_bound bitstring_verify bitstring_version \
  bitstring_version_number)
other_dlls() { x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' |
  grep -viE '^(kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'; }
check "bitstring.dll imports only system DLLs" eval '! other_dlls'
def_exports() { sed -n 's/^ *\(bitstring_[a-z_]*\) @[0-9]*$/\1/p' "$prefix/lib/bitstring.def" | sort; }
check "bitstring.def lists the DLL's exports" cmp -s <(def_exports) <(exported)
lib_imports() { x86_64-w64-mingw32-nm "$prefix/lib/bitstring.lib" 2>/dev/null | sed -n 's/^.* I __imp_//p' | sort; }
check "bitstring.lib imports each of them from bitstring.dll" eval \
  'cmp -s <(lib_imports) <(exported) && grep -aq "bitstring\.dll" "$prefix/lib/bitstring.lib"'
version_of() { python3 "$here/../pe_version.py" "$dll" | sed -n "s/^$1: //p"; }
check "bitstring.dll carries its version resource" eval \
  '[ "$(version_of "FileVersion (fixed)")" = "$(version_of ProductVersion).0" ] &&
   [ "$(version_of OriginalFilename)" = bitstring.dll ] && [ -n "$(version_of ProductVersion)" ]'

cd "$work"
check "the C consumer builds as C99 against the header and the import library" \
  x86_64-w64-mingw32-gcc-posix -std=c99 -Wall -Wextra -Wpedantic -Werror "$here/consumer.c" -o consumer.exe \
  -I"$prefix/include" -L"$prefix/lib" -lbitstring
check "the C consumer builds against the MSVC-style import library bitstring.lib" \
  x86_64-w64-mingw32-gcc-posix -std=c99 -Wall -Wextra -Wpedantic -Werror "$here/consumer.c" \
  -o consumer-lib.exe -I"$prefix/include" "$prefix/lib/bitstring.lib"
cp "$dll" .  # Windows finds a DLL beside the program
check "the consumer linked with bitstring.lib passes its checks under Wine" eval \
  '"$run_retrying" "$work/checks.out" "$work/checks.err" wine ./consumer-lib.exe checks ||
   { cat "$work/checks.out"; false; }'

echo "dll: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
# Each run under Wine by the tests' retry rule, its output where compare.sh
# sends it (always a file) and its errors to consumer.err, which the retry
# rule reads back.
"$here/compare.sh" wine-c-consumer "$repacker" "$unpacker" \
  "$run_retrying" /dev/stdout "$work/consumer.err" wine ./consumer.exe
