#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
# python3-*: the Python package's wheel, built and tested in a virtual environment, and its types checked;
# acl and attr: setfacl and getfacl, setfattr and getfattr, for the files a replaced file keeps;
# pkgconf: pkg-config, with which the C consumer is built against the installed library
"$root/scripts/install-deps.sh" libgtest-dev groff-base strace acl attr pkgconf \
  python3-build python3-venv python3-pytest python3-mypy python3-setuptools python3-wheel
cd "$root"
cmake --workflow --preset dev
"$root/scripts/test-hardening.sh"   # sanitizer build of the suite, then each fuzz target for a bounded time
"$root/scripts/test-windows.sh"
"$root/scripts/test-package.sh"   # the Debian package, installed and removed again
"$root/scripts/test-web.sh"      # the WebAssembly module under Node, the page in Chromium
