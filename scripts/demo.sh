#!/usr/bin/env bash
# Builds both tools, then packs a sample data file into a blank image, unpacks
# it again and compares the result with the original.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
"$root/scripts/install-deps.sh"
cmake --preset release -S "$root" >/dev/null
cmake --build --preset release --target repacker unpacker >/dev/null
bin="$root/build/release"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 262160 /dev/zero > image.bin                      # a blank 262160-byte image
for i in $(seq 1 40); do echo "line $i: the quick brown fox jumps over the lazy dog"; done > data.bin

"$bin/repacker/repacker" data.bin image.bin 1000 | tee pack.log
length=$(sed -n 's/^ Repacked data size: 0x\([0-9A-F]*\) bytes$/\1/p' pack.log)
"$bin/unpacker/unpacker" image.bin out.bin 1000 "$length"

# The unpacked data must be the whole data file, byte for byte.
if cmp out.bin data.bin; then
  echo "Round trip OK: $(stat -c %s data.bin) bytes packed into 0x$length bytes and unpacked whole."
else
  echo "Round trip FAILED" >&2
  exit 1
fi
