#!/usr/bin/env bash
# Makes the release archives in build/dist/: a .tar.gz for Linux (programs,
# man pages, README.md, LICENSE) and a .zip for 64-bit Windows (the .exe
# files, README.md, LICENSE).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" g++-mingw-w64-x86-64-posix
cd "$root"
dist="$root/build/dist"
mkdir -p "$dist"
for preset in release windows; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target repacker unpacker >/dev/null
  (cd "build/$preset" && cpack -B "$dist" >/dev/null)
done
rm -rf "$dist/_CPack_Packages"
echo "Release archives in build/dist:"
for archive in "$dist"/*.tar.gz "$dist"/*.zip; do
  echo "  $(basename "$archive")"
done
