#!/usr/bin/env bash
# Reads the glibc symbol versions that each ELF file given needs (its
# version references, which the dynamic loader checks before it runs
# anything: objdump -p) and checks that none is newer than FLOOR; prints
# what each needs.
# Prints "glibc-floor: N passed, N failed" last.
# Usage: tests/glibc_floor.sh FLOOR FILE...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
floor=$1
shift
# shellcheck source=../scripts/checks.sh
source "$here/../scripts/checks.sh"

# The GLIBC_x.y versions the file requires, oldest first.
needed_versions() {
  objdump -p "$1" | sed -n '/^Version References:/,$ s/^ *0x[0-9a-f]* 0x[0-9a-f]* [0-9]* GLIBC_\([0-9.]*\)$/\1/p' |
    sort -uV
}
newest_needed() { needed_versions "$1" | tail -n 1; }
within_floor() { [ "$(printf '%s\n' "$1" "$floor" | sort -V | tail -n 1)" = "$floor" ]; }

for file in "$@"; do
  newest=$(newest_needed "$file")
  echo "$(basename "$file") needs glibc ${newest:-(none)}: $(needed_versions "$file" | tr '\n' ' ')"
  check "$(basename "$file") needs some glibc symbol (the reading works)" test -n "$newest"
  check "$(basename "$file") needs nothing newer than glibc $floor" within_floor "${newest:-0}"
done
echo "glibc-floor: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
