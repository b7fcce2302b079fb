#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cd "$root"
cmake --workflow --preset release
"$root/scripts/test-hardening.sh"   # sanitizer build of the suite, then each fuzz target for a bounded time
