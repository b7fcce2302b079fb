#!/usr/bin/env bash
# Builds the tools and the benchmark driver in Release mode, then runs the
# benchmark, which makes its own corpus and prints its tables, then the
# memory the Python package's unpack takes (bench/python_unpack_memory.py),
# then the web module's pack and unpack against the native C interface's, in
# process (bench/module_bench.mjs; skipped with a note where Emscripten or
# Node is missing).  scripts/bench-web.sh times the web module's single calls.  zstd, lz4 and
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

echo
echo "The web module against the native library."
if command -v em++ >/dev/null && command -v node >/dev/null; then
  cmake --workflow --preset web >/dev/null
  corpus=$(mktemp -d)
  trap 'rm -rf "$python_stage" "$corpus"' EXIT
  "$root/build/bench/bench/bitstring_bench" --write-corpus "$corpus"
  node bench/module_bench.mjs build/web/bitstring-tools.mjs build/bench/bench/c_interface_bench "$corpus"
else
  echo "Note: em++ or node is missing; the module benchmark is skipped."
fi
