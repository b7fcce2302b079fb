#!/usr/bin/env bash
# Builds the wheel of bitstring_tools around a build's shared library,
# installs it offline into a fresh virtual environment of Debian's Python
# (which sees Debian's pytest) and runs tests/python there against the
# build's programs, with every file of lib/ to round-trip; then checks a
# typed caller (typed_consumer.py) with mypy --strict against the installed
# package.  Exits 77 (a skip) when Debian's python3-build, python3-venv,
# python3-pytest or python3-mypy is missing.
# Usage: tests/python/run.sh SHARED-LIBRARY WORK-DIR REPACKER UNPACKER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
library=$1 work=$2 repacker=$3 unpacker=$4
python=/usr/bin/python3
if ! "$python" -c 'import build, ensurepip, mypy, pytest, setuptools, wheel' 2>/dev/null; then
  echo "Debian's python3-build, python3-venv, python3-pytest, python3-mypy, python3-setuptools or python3-wheel is missing"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
"$root/python/build_wheel.sh" "$library" "$work/dist"
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --quiet --no-index "$work"/dist/bitstring_tools-*.whl
cd "$work"  # the package comes from the environment, not from the source tree
BITSTRING_REPACKER=$repacker BITSTRING_UNPACKER=$unpacker BITSTRING_ROUND_TRIP_DIR="$root/lib" \
  BITSTRING_HEADER="$root/lib/include/bitstring/bitstring.h" \
  "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$here/test_bitstring_tools.py"
"$work/venv/bin/python" -m mypy --strict --no-incremental "$here/typed_consumer.py"
