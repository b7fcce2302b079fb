#!/usr/bin/env bash
# Builds the web preset (the WebAssembly module and the self-contained page)
# and tests it: first the command-line test suite (cli_tests) against the
# module under Node, through web/tests/node-runner.mjs, then many runs in one module
# (web/tests/module-test.mjs), the library's functions in both module formats
# (web/tests/library-test.mjs), the page's modules under Node
# (web/tests/page-modules-test.mjs), then the page in headless Chromium
# (web/tests/page-test.mjs, screenshots in build/web/screenshots/), then the npm
# package (web/tests/npm-test.mjs).  Prints "web-suite: N passed, N failed", the
# cases of the other five with their "module: ...", "library: ...",
# "page-modules: ...", "browser: ..." and "npm: ..." lines, and last one line
# for the whole web part.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" libgtest-dev emscripten chromium
# Debian's Node and npm only where the machine has none of its own.
command -v node >/dev/null || "$root/scripts/install-deps.sh" nodejs
command -v npm >/dev/null || "$root/scripts/install-deps.sh" npm
cd "$root"
started=$SECONDS

# --- builds -----------------------------------------------------------------
cmake --workflow --preset web >/dev/null
cmake --build --preset web --target web_variant_tests >/dev/null
cmake --preset dev >/dev/null
cmake --build --preset dev --target repacker unpacker cli_tests >/dev/null
(cd web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
echo "Builds done after $((SECONDS - started)) s."

web="$root/build/web"
native="$root/build/dev"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- the command-line test suite against the module -------------------------
# shellcheck source=checks.sh
source "$root/scripts/checks.sh"
cli_suite web-suite "$work/cli_tests.log" env BITSTRING_REPACKER=repacker BITSTRING_UNPACKER=unpacker \
  BITSTRING_RUNNER_KIND=web BITSTRING_RUNNER="node $root/web/tests/node-runner.mjs $web/bitstring-tools.mjs" \
  "$native/tests/cli_tests"
# The tests that hold each variant of the tuned loops (simd128 among them)
# to the references, built for Node.
cli_suite web-copy-search "$work/copy_search_tests.log" node "$web/copy_search_tests.js"
cli_suite web-optimal "$work/optimal_tests.log" node "$web/optimal_tests.js"
echo "Suite done after $((SECONDS - started)) s."

# --- runs in one module, the page's modules, and the page in Chromium --------
# part WORD COMMAND...: a test that ends with "WORD: N passed, N failed".
part() {
  local word=$1
  shift
  counted_part "$word" "$work/$word.log" "$@"
}
part module node web/tests/module-test.mjs "$web/bitstring-tools.mjs"
part library node web/tests/library-test.mjs "$web/bitstring-tools.mjs" "$web/bitstring-tools.cjs"
part page-modules node web/tests/page-modules-test.mjs "$web/bitstring-tools.mjs"
part browser node web/tests/page-test.mjs "$web/index.html" "$native/repacker/repacker" "$native/unpacker/unpacker" \
  "$web/screenshots"
echo "Page $(stat -c %s "$web/index.html") bytes, module $(stat -c %s "$web/bitstring-tools.mjs") bytes."

# --- the npm package --------------------------------------------------------
# The tarball the web build packed, installed offline into an empty project
# and used from Node, from TypeScript and from a bundled page.
version=$(cat VERSION)
part npm node web/tests/npm-test.mjs "$web/bitstring-tools-$version.tgz" "$native/repacker/repacker" \
  "$native/unpacker/unpacker"

echo "Web part took $((SECONDS - started)) s."
echo "web: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
