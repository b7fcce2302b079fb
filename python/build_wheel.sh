#!/usr/bin/env bash
# Builds the wheel of bitstring_tools with the given shared library inside
# (libbitstring.so.1, or bitstring.dll), offline, with Debian's Python and
# its python3-build, python3-setuptools and python3-wheel.  The build runs in
# a copy of this folder, so the source stays clean.
#
# A Linux wheel is tagged for the glibc floor of compat/glibc-floor.txt,
# manylinux_2_17_x86_64 (and its older name manylinux2014_x86_64), which a
# package index takes and pip installs on any system with that glibc or a
# newer one.  The library must need no glibc symbol version newer than the
# floor: otherwise no wheel is made.
# Usage: python/build_wheel.sh SHARED-LIBRARY OUT-DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
library=$1 out=$2
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cp -r "$here/pyproject.toml" "$here/setup.py" "$here/README.md" "$here/bitstring_tools" "$here/../VERSION" "$staging/"
cp "$here/../LICENSE" "$staging/"
case "$library" in
  *.dll)
    cp "$library" "$staging/bitstring_tools/bitstring.dll"
    platform=win_amd64
    ;;
  *)
    cp -L "$library" "$staging/bitstring_tools/libbitstring.so.1"
    floor=$(head -n 1 "$here/../compat/glibc-floor.txt")
    if ! "$here/../tests/glibc_floor.sh" "$floor" "$library" >"$staging/floor.log"; then
      cat "$staging/floor.log" >&2
      echo "$library needs a glibc newer than $floor: no wheel tagged for $floor made" >&2
      exit 1
    fi
    minor=${floor#2.}
    platform="manylinux_2_${minor}_x86_64"
    # The name pip before 20.3 knows for the same floor.
    [ "$floor" = 2.17 ] && platform+=".manylinux2014_x86_64"
    ;;
esac
mkdir -p "$out"
BITSTRING_WHEEL_PLATFORM=$platform /usr/bin/python3 -m build --no-isolation --wheel --outdir "$out" "$staging" \
  >"$staging/build.log" 2>&1 || { cat "$staging/build.log"; exit 1; }
