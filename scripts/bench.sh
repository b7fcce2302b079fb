#!/usr/bin/env bash
# Builds the tools and the benchmark driver in Release mode, then runs the
# benchmark, which makes its own corpus and prints its tables, then the
# memory the Python package's unpack takes (bench/python_unpack_memory.py).
# scripts/bench-web.sh times the web module.  zstd, lz4 and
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

echo
echo "The Python package's unpack: memory."
python_stage=$(mktemp -d)
trap 'rm -rf "$python_stage"' EXIT
cp -r python/bitstring_tools "$python_stage/"
cp -L build/bench/lib/libbitstring.so.1 "$python_stage/bitstring_tools/"
PYTHONPATH=$python_stage /usr/bin/python3 bench/python_unpack_memory.py
