#!/usr/bin/env bash
# Builds the C consumer (consumer.c) against an installed tree three ways, as
# C99 with every warning an error: with pkg-config against the shared
# library (consumer-shared), with pkg-config --static into a static program
# (consumer-static, which then needs no shared library at all) and with
# CMake's find_package(bitstring) (consumer-cmake); then compares each with
# the programs (compare.sh).  PKG-CONFIG-DIR holds bitstring.pc, and the
# CMake package lies under PREFIX.
# Usage: build_three_ways.sh PREFIX PKG-CONFIG-DIR WORK-DIR REPACKER UNPACKER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1 pc_directory=$2 work=$3 repacker=$4 unpacker=$5
# shellcheck source=../../scripts/checks.sh
source "$here/../../scripts/checks.sh"
mkdir -p "$work"
export PKG_CONFIG_PATH=$pc_directory
warnings=(-std=c99 -Wall -Wextra -Wpedantic -Wconversion -Werror)
libdir=$(pkg-config --variable=libdir bitstring)

# shellcheck disable=SC2046
check "the C consumer builds with pkg-config against the shared library" \
  cc "${warnings[@]}" "$here/consumer.c" -o "$work/consumer-shared" \
  $(pkg-config --cflags --libs bitstring) -Wl,-rpath,"$libdir"
needs_library() { objdump -p "$1" | grep -qE '^ +NEEDED +libbitstring\.so\.1$'; }
check "consumer-shared loads libbitstring.so.1" needs_library "$work/consumer-shared"

# shellcheck disable=SC2046
check "the C consumer builds with pkg-config --static into a static program" \
  cc -static "${warnings[@]}" "$here/consumer.c" -o "$work/consumer-static" \
  $(pkg-config --static --cflags --libs bitstring)
check "consumer-static needs no shared library" eval '! objdump -p "$work/consumer-static" | grep -q NEEDED'

check "the C consumer configures with find_package(bitstring)" eval \
  'cmake -S "$here" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >"$work/cmake.log" 2>&1 ||
   { cat "$work/cmake.log"; false; }'
check "and builds against bitstring::bitstring" eval \
  'cmake --build "$work/cmake-build" >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; false; }'
cp "$work/cmake-build/consumer" "$work/consumer-cmake" 2>/dev/null || true
check "consumer-cmake loads libbitstring.so.1" needs_library "$work/consumer-cmake"
echo "three-ways: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

status=0
for way in shared static cmake; do
  mkdir -p "$work/compare-$way"
  (cd "$work/compare-$way" && "$here/compare.sh" "c-consumer-$way" "$repacker" "$unpacker" "$work/consumer-$way") ||
    status=1
done
exit "$status"
