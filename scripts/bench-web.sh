#!/usr/bin/env bash
# Builds the web preset and times the module's calls under Node
# (bench/web_bench.mjs): the library's pack and unpack of a 64-byte block per
# call, against a run of the console repacker through runTool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" emscripten
command -v node >/dev/null || "$root/scripts/install-deps.sh" nodejs
cd "$root"
cmake --workflow --preset web >/dev/null
node bench/web_bench.mjs build/web/bitstring-tools.mjs
