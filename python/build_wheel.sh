#!/usr/bin/env bash
# Builds the wheel of bitstring_tools with the given shared library inside
# (libbitstring.so.1, or bitstring.dll), offline, with Debian's Python and
# its python3-build, python3-setuptools and python3-wheel.  The build runs in
# a copy of this folder, so the source stays clean.
# Usage: python/build_wheel.sh SHARED-LIBRARY OUT-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
library=$1 out=$2
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cp -r "$here/pyproject.toml" "$here/setup.py" "$here/README.md" "$here/bitstring_tools" "$staging/"
cp "$here/../LICENSE" "$staging/"
case "$library" in
  *.dll) cp "$library" "$staging/bitstring_tools/bitstring.dll" ;;
  *) cp -L "$library" "$staging/bitstring_tools/libbitstring.so.1" ;;
esac
mkdir -p "$out"
/usr/bin/python3 -m build --no-isolation --wheel --outdir "$out" "$staging" >"$staging/build.log" 2>&1 ||
  { cat "$staging/build.log"; exit 1; }
