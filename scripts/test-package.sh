#!/usr/bin/env bash
# Tests the release archives that scripts/release.sh makes: the Debian
# package's control data and contents (and that the Linux and Windows
# archives hold the C library), then installs the package (dpkg -i, when run
# as root on a machine that has no bitstring-tools package and no repacker
# or unpacker in /usr/bin; dpkg -x into a scratch directory otherwise, or
# when BITSTRING_PACKAGE_TEST=extract), runs both installed programs on a
# round trip and `man -l` on the installed pages, reads the glibc versions
# the installed binaries need, builds the C consumer three ways against the
# installed tree and compares it with the installed programs, and removes
# the package again.  Last the wheel: its tag is the glibc floor's, and its
# library needs no newer glibc.  Prints "package: N passed, N failed" last.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" dpkg-dev man-db pkgconf unzip
"$root/scripts/release.sh" >/dev/null
version=$(cat "$root/VERSION")
deb="$root/build/dist/bitstring-tools_${version}_$(dpkg --print-architecture).deb"
floor=$(head -n 1 "$root/compat/glibc-floor.txt")
work=$(mktemp -d)
installed=false
cleanup() {
  if $installed; then dpkg --purge bitstring-tools >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=checks.sh
source "$root/scripts/checks.sh"

# --- what the package says and holds ----------------------------------------
field_is() { [ "$(dpkg-deb -f "$deb" "$1")" = "$2" ]; }
check "the package is there" test -f "$deb"
check "Package is bitstring-tools" field_is Package bitstring-tools
check "Version is $version" field_is Version "$version"
# The C++ runtime is linked in: the C library is all the programs need.
check "Depends names libc6 alone" eval '[[ "$(dpkg-deb -f "$deb" Depends)" =~ ^libc6(\ \(\>=\ [0-9.]+\))?$ ]]'
check "a short description" eval '[ -n "$(dpkg-deb -f "$deb" Description | head -n 1)" ]'
check "a long description" eval '[ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3 ]'
contents() { dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort; }
expected_contents() {
  printf '%s\n' ./usr/bin/repacker ./usr/bin/unpacker \
    ./usr/include/bitstring/bitstring.h ./usr/lib/libbitstring.a ./usr/lib/libbitstring.so \
    ./usr/lib/libbitstring.so.1 ./usr/lib/libbitstring.so.$version ./usr/lib/pkgconfig/bitstring.pc \
    ./usr/lib/cmake/bitstring/bitstringConfig.cmake ./usr/lib/cmake/bitstring/bitstringConfigVersion.cmake \
    ./usr/lib/cmake/bitstring/bitstringTargets.cmake ./usr/lib/cmake/bitstring/bitstringTargets-release.cmake \
    ./usr/share/doc/bitstring-tools/LICENSE ./usr/share/doc/bitstring-tools/README.md \
    ./usr/share/doc/bitstring-tools/copyright \
    ./usr/share/man/man1/repacker.1.gz ./usr/share/man/man1/unpacker.1.gz | sort
}
check "the package holds the programs, the C library, the compressed man pages and the docs" \
  cmp -s <(contents) <(expected_contents)
check "its shlibs file names libbitstring.so.1" \
  eval '[ "$(dpkg-deb -I "$deb" shlibs)" = "libbitstring 1 bitstring-tools (>= $version)" ]'
# grep without -q reads all of its input: with -q it may stop at the match,
# and tar, cut off, would then fail the pipeline.
check "the copyright file is in Debian's format" \
  eval 'dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/bitstring-tools/copyright |
    grep "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$" >/dev/null'

# --- the Linux and Windows archives carry the C library ---------------------
tarball="$root/build/dist/bitstring-tools-$version-linux-x86_64.tar.gz"
tar_holds() { tar -tzf "$tarball" | grep -x "bitstring-tools-$version-linux-x86_64/$1" >/dev/null; }
for file in bin/repacker bin/unpacker lib/libbitstring.so.1 lib/libbitstring.so lib/libbitstring.a \
  include/bitstring/bitstring.h lib/pkgconfig/bitstring.pc lib/cmake/bitstring/bitstringConfig.cmake; do
  check "the Linux archive holds $file" tar_holds "$file"
done
zip="$root/build/dist/bitstring-tools-$version-windows-x86_64.zip"
zip_holds() { cmake -E tar tf "$zip" | grep -x "bitstring-tools-$version-windows-x86_64/$1" >/dev/null; }
for file in bitstring.dll lib/libbitstring.dll.a lib/bitstring.lib lib/bitstring.def include/bitstring/bitstring.h \
  lib/cmake/bitstring/bitstringConfig.cmake repacker.exe unpacker.exe; do
  check "the Windows archive holds $file" zip_holds "$file"
done

# --- installed --------------------------------------------------------------
if [ "$(id -u)" -eq 0 ] && [ "${BITSTRING_PACKAGE_TEST:-install}" != extract ] &&
  ! dpkg-query -W bitstring-tools >/dev/null 2>&1 &&
  [ ! -e /usr/bin/repacker ] && [ ! -e /usr/bin/unpacker ]; then
  echo "Installing the package with dpkg -i."
  dpkg -i "$deb" >/dev/null
  installed=true
  top=/
else
  echo "Unpacking the package with dpkg -x into a scratch directory (not installed into this machine)."
  top="$work/root"
  dpkg -x "$deb" "$top"
fi
bin="$top/usr/bin"
man1="$top/usr/share/man/man1"

# A round trip through both installed programs; -optimal gives the data back whole.
cd "$work"
head -c 262160 /dev/zero | tr '\0' '\125' >image.rom
head -c 4000 "$root/README.md" >data.bin
run_ok() { "$@" >"$work/run.out" 2>"$work/run.err"; }
check "installed repacker packs" run_ok "$bin/repacker" data.bin image.rom 1000 -optimal
length=$(sed -n 's/^ Repacked data size: 0x\([0-9A-F]*\) bytes$/\1/p' "$work/run.out")
check "installed unpacker unpacks" run_ok "$bin/unpacker" image.rom back.bin 1000 "${length:-0}"
check "the data comes back whole" cmp -s data.bin back.bin

# The installed pages render with man -l, without a word on stderr.
for page in repacker unpacker; do
  check "$page.1.gz is gzip data" gzip -t "$man1/$page.1.gz"
  check "man -l renders $page.1.gz" eval \
    'MANWIDTH=80 man -l -P cat "$man1/$page.1.gz" >"$work/page.txt" 2>"$work/page.err" &&
     [ ! -s "$work/page.err" ] && grep -q "^NAME" "$work/page.txt" && grep -qw "$page" "$work/page.txt"'
done

# The installed binaries load on the glibc floor: no symbol version newer.
check "the installed library and programs need no glibc newer than $floor" \
  "$root/tests/glibc_floor.sh" "$floor" "$top/usr/lib/libbitstring.so.1" "$bin/repacker" "$bin/unpacker"
mkdir "$work/tarball"
tar -xzf "$tarball" -C "$work/tarball"
check "the Linux archive's library and programs need no glibc newer than $floor" \
  "$root/tests/glibc_floor.sh" "$floor" "$work"/tarball/*/lib/libbitstring.so.1 "$work"/tarball/*/bin/repacker \
  "$work"/tarball/*/bin/unpacker

# The C consumer against the installed tree: pkg-config shared and --static,
# CMake's find_package; each packs and unpacks as the installed programs.
check "the C consumer built three ways against the installed tree agrees with the installed programs" \
  "$root/tests/c_consumer/build_three_ways.sh" "$top/usr" "$top/usr/lib/pkgconfig" "$work/c-consumer" \
  "$bin/repacker" "$bin/unpacker"

# No test hook in the installed static library (the programs and the shared
# library are stripped; tests/shipped_symbols.sh checks them unstripped in
# the test suite).
check "the installed static library carries no test hook" \
  "$root/tests/shipped_symbols.sh" "" "$top/usr/lib/libbitstring.a"

if $installed; then
  check "dpkg --purge removes the package" eval 'dpkg --purge bitstring-tools >/dev/null'
  installed=false
  check "nothing is left in /usr/bin" test ! -e /usr/bin/repacker -a ! -e /usr/bin/unpacker
  check "nothing is left in /usr/share" \
    test ! -e /usr/share/man/man1/repacker.1.gz -a ! -e /usr/share/doc/bitstring-tools
fi

# --- the wheel: tagged for the glibc floor, which its library keeps ---------
wheels=("$root"/build/dist/bitstring_tools-*.whl)
wheel=${wheels[0]}
platform="manylinux_2_${floor#2.}_x86_64"
wheel_tags() { unzip -p "$wheel" '*.dist-info/WHEEL' | sed -n 's/^Tag: //p' | tr -d '\r'; }
check "one wheel" test ${#wheels[@]} -eq 1
check "the wheel's name carries py3-none-$platform" eval '[[ "$(basename "$wheel")" == *-py3-none-"$platform"[.-]* ]]'
check "its WHEEL file has the tag py3-none-$platform" eval 'wheel_tags | grep -qx "py3-none-$platform"'
check "and no tag of another platform" eval '! wheel_tags | grep -vxE "py3-none-($platform|manylinux2014_x86_64)"'
mkdir "$work/wheel"
unzip -q "$wheel" -d "$work/wheel"
check "the wheel's library needs no glibc newer than $floor" \
  "$root/tests/glibc_floor.sh" "$floor" "$work/wheel/bitstring_tools/libbitstring.so.1"

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
