#!/usr/bin/env bash
# Installs the C library of a build (component c_library) into a scratch
# prefix, checks what landed there (the SONAME link, the static library, the
# CMake package, only the C functions exported, the C library the only
# dependency), builds the C consumer against the installed tree three ways
# and compares each with the build's programs (build_three_ways.sh).
# Usage: install_and_run.sh BUILD-DIR WORK-DIR REPACKER UNPACKER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 work=$2 repacker=$3 unpacker=$4
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" --component c_library >/dev/null
PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name bitstring.pc | head -n 1)")
export PKG_CONFIG_PATH
# shellcheck source=../../scripts/checks.sh
source "$here/../../scripts/checks.sh"

libdir=$(pkg-config --variable=libdir bitstring)
library="$libdir/libbitstring.so.1"
check "pkg-config finds bitstring $(pkg-config --modversion bitstring)" pkg-config --exists bitstring
check "libbitstring.so.1 and the link to it are installed" test -f "$library" -a -L "$libdir/libbitstring.so"
check "the header is installed" test -f "$(pkg-config --variable=includedir bitstring)/bitstring/bitstring.h"
check "libbitstring.a is installed beside it" test -f "$libdir/libbitstring.a"
check "the CMake package is installed" test -f "$libdir/cmake/bitstring/bitstringConfig.cmake" \
  -a -f "$libdir/cmake/bitstring/bitstringConfigVersion.cmake"
check "the SONAME is libbitstring.so.1" eval 'objdump -p "$library" | grep -qE "^ +SONAME +libbitstring\.so\.1$"'
exported() { nm -D --defined-only "$library" | awk '{ print $3 }' | sort; }
check "only the C functions are exported" cmp -s <(exported) <(printf '%s\n' bitstring_error_message \
  bitstring_pack bitstring_pack_bound bitstring_unpack bitstring_unpack_bound bitstring_verify bitstring_version \
  bitstring_version_number)
needed_others() { objdump -p "$library" | awk '/NEEDED/ { print $2 }' | grep -vE '^(libc|libm|libpthread|ld-linux[-a-z0-9_]*)\.so'; }
check "it needs the C library alone" eval '! needed_others'

echo "install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
"$here/build_three_ways.sh" "$prefix" "$PKG_CONFIG_PATH" "$work" "$repacker" "$unpacker"
