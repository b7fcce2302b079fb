#!/usr/bin/env bash
# Makes the release archives in build/dist/: a .tar.gz for Linux (programs,
# man pages, README.md, LICENSE), a Debian package (the same under /usr, with
# the man pages compressed and a copyright file) and a .zip for 64-bit
# Windows (the .exe files, README.md, LICENSE).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" g++-mingw-w64-x86-64-posix dpkg-dev  # dpkg-dev: dpkg-shlibdeps for Depends
cd "$root"
dist="$root/build/dist"
mkdir -p "$dist"
for preset in release windows; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target all >/dev/null  # the programs (and the compressed man pages)
  if ! log=$(cd "build/$preset" && cpack -B "$dist" 2>&1); then
    echo "$log"
    exit 1
  fi
done
rm -rf "$dist/_CPack_Packages"
echo "Release archives in build/dist:"
for archive in "$dist"/*.tar.gz "$dist"/*.deb "$dist"/*.zip; do
  echo "  $(basename "$archive")"
done
