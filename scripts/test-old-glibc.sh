#!/usr/bin/env bash
# On request only (not run by scripts/test.sh, it downloads a Debian system):
# runs the release build's binaries on an older glibc than they were built
# against.  Makes a minimal Debian 11 (glibc 2.31) with debootstrap in
# build/old-glibc/ (kept for the next run), with gcc and pip there (no /proc mounted), and in a
# chroot: builds the C consumer with that system's gcc against the header
# and libbitstring.so.1 and compares it with the programs (compare.sh, with
# every symbol bound at load: LD_BIND_NOW), packs under a memory limit (an
# exception unwound inside the library), and installs the wheel with that
# system's pip and packs with it.  Needs root.  Prints "old-glibc: N passed,
# N failed" last.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" debootstrap python3-build python3-setuptools python3-wheel
suite=bullseye
system="$root/build/old-glibc/$suite"
cmake --workflow --preset release >/dev/null
if [ ! -x "$system/usr/bin/apt-get" ]; then
  rm -rf "$system"
  mkdir -p "$system"
  debootstrap --variant=minbase "$suite" "$system" http://deb.debian.org/debian >"$system.log" 2>&1 ||
    { tail -n 20 "$system.log"; exit 1; }
fi
if [ ! -x "$system/usr/bin/gcc" ] || [ ! -x "$system/usr/bin/pip3" ]; then
  chroot "$system" apt-get install -y -qq --no-install-recommends gcc libc6-dev python3-pip >>"$system.log" 2>&1 ||
    { tail -n 20 "$system.log"; exit 1; }
fi
# shellcheck source=checks.sh
source "$root/scripts/checks.sh"

# The files, laid out in the chroot as in the tree, for compare.sh.
work="$system/work"
rm -rf "$work"
mkdir -p "$work/scripts" "$work/tests" "$work/lib" "$work/include/bitstring" "$work/bin" "$work/run"
cp "$root/scripts/checks.sh" "$work/scripts/"
cp -r "$root/tests/c_consumer" "$work/tests/"
cp -a "$root"/build/release/lib/libbitstring.so* "$work/lib/"
cp "$root/lib/include/bitstring/bitstring.h" "$work/include/bitstring/"
cp "$root/build/release/repacker/repacker" "$root/build/release/unpacker/unpacker" "$work/bin/"
"$root/python/build_wheel.sh" "$root/build/release/lib/libbitstring.so.1" "$work/dist"
inside() { chroot "$system" /usr/bin/env LD_BIND_NOW=1 /bin/bash -c "cd /work/run && $1"; }

echo "glibc there: $(inside 'ldd --version | head -n 1')"
check "the C consumer builds there against libbitstring.so.1" \
  inside 'gcc -std=c99 -Wall -Werror -I/work/include /work/tests/c_consumer/consumer.c -o consumer -L/work/lib -lbitstring -Wl,-rpath,/work/lib'
check "it packs and unpacks as the programs there" \
  inside '/work/tests/c_consumer/compare.sh old-glibc-c-consumer /work/bin/repacker /work/bin/unpacker ./consumer'
check "an exception inside the library unwinds to its handler there" \
  inside '(ulimit -v 400000; ./consumer out-of-memory 200)'
check "that system's pip installs the wheel" \
  inside 'pip3 --version && pip3 install --quiet --no-index --target site /work/dist/*.whl'
check "and the package packs there" \
  inside "PYTHONPATH=site python3 -c 'import bitstring_tools; assert bitstring_tools.pack(bytes([5] * 6)).bitstring == bytes([5, 0xBD, 0x87])'"
echo "old-glibc: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
