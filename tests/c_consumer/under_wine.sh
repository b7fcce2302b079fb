#!/usr/bin/env bash
# Installs the C library of the Windows build (component c_library) into a
# scratch folder, checks it (bitstring.dll exports the C functions alone and
# imports only DLLs of Windows itself; the import library and the header are
# there), builds the C consumer with MinGW against the installed header and
# import library, and compares it, run under Wine beside bitstring.dll, with
# the native programs (compare.sh).  Wine's prefix and server are the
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
exported() { x86_64-w64-mingw32-objdump -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort; }
check "bitstring.dll exports only the C functions" cmp -s <(exported) <(printf '%s\n' \
  bitstring_error_message bitstring_pack bitstring_pack_bound bitstring_unpack bitstring_unpack_bound bitstring_verify bitstring_version \
  bitstring_version_number)
other_dlls() { x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' |
  grep -viE '^(kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'; }
check "bitstring.dll imports only system DLLs" eval '! other_dlls'

cd "$work"
check "the C consumer builds as C99 against the header and the import library" \
  x86_64-w64-mingw32-gcc-posix -std=c99 -Wall -Wextra -Wpedantic -Werror "$here/consumer.c" -o consumer.exe \
  -I"$prefix/include" -L"$prefix/lib" -lbitstring
cp "$dll" .  # Windows finds a DLL beside the program
echo "dll: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
# Each run under Wine by the tests' retry rule, its output where compare.sh
# sends it (always a file) and its errors to consumer.err, which the retry
# rule reads back.
"$here/compare.sh" wine-c-consumer "$repacker" "$unpacker" \
  "$run_retrying" /dev/stdout "$work/consumer.err" wine ./consumer.exe
