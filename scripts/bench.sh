#!/usr/bin/env bash
# Builds the tools and the benchmark driver in Release mode, then runs the
# benchmark, which makes its own corpus and prints its tables.  zstd, lz4 and
# gzip are installed for the comparison columns when missing; a tool that is
# still missing is skipped with a note.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" zstd lz4 gzip ||
  echo "Note: zstd, lz4 or gzip could not be installed; the benchmark skips missing ones."
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
"$root/build/bench/bench/bitstring_bench"
echo
echo "Default mode against -optimal: bitstring sizes and times."
"$root/build/bench/bench/optimal_bench"
