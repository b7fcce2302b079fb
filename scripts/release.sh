#!/usr/bin/env bash
# Makes the release archives in build/dist/: a .tar.gz for Linux (programs,
# man pages, README.md, LICENSE and the C library: shared and static
# libraries, header, bitstring.pc, CMake package), a Debian package (the same
# under /usr, with the man pages compressed and a copyright file), a .zip for
# 64-bit Windows (the .exe files, README.md, LICENSE, and the C library:
# bitstring.dll, lib/libbitstring.dll.a, lib/bitstring.lib, lib/bitstring.def,
# include/bitstring/bitstring.h, the CMake package), a -web.zip
# (index.html, which alone is the whole tool in a browser,
# bitstring-tools.mjs and .cjs for scripts, README.md, LICENSE) and the Python
# package's wheel (bitstring_tools, with the shared library inside, tagged
# for the glibc floor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# dpkg-dev: dpkg-shlibdeps for the package's Depends; python3-*: the wheel
"$root/scripts/install-deps.sh" g++-mingw-w64-x86-64-posix dpkg-dev emscripten \
  python3-build python3-setuptools python3-wheel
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

# The Python package's wheel, around the release build's shared library.
rm -f "$dist"/bitstring_tools-*.whl
python/build_wheel.sh build/release/lib/libbitstring.so.1 "$dist"

# The web archive: one folder named like the archive, as in the others.
cmake --workflow --preset web >/dev/null
version=$(cat VERSION)
web_name="bitstring-tools-$version-web"
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
mkdir "$staging/$web_name"
cp build/web/index.html build/web/bitstring-tools.mjs build/web/bitstring-tools.cjs README.md LICENSE "$staging/$web_name/"
rm -f "$dist/$web_name.zip"
(cd "$staging" && cmake -E tar cf "$dist/$web_name.zip" --format=zip "$web_name")

# The npm package, which the web build packs where it finds npm.
command -v npm >/dev/null || "$root/scripts/install-deps.sh" npm
cmake --preset web >/dev/null
cmake --build --preset web --target bitstring_npm_package >/dev/null
cp "build/web/bitstring-tools-$version.tgz" "$dist/"
echo "Release archives in build/dist:"
for archive in "$dist"/*.tar.gz "$dist"/*.deb "$dist"/*.zip "$dist"/*.whl "$dist"/*.tgz; do
  echo "  $(basename "$archive")"
done
