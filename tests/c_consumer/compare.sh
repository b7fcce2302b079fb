#!/usr/bin/env bash
# Compares the C interface with the programs, run in the current (scratch)
# directory: on a table of data and flags the consumer's bitstring, cache
# value and count are the repacker's (its debug.bin and cache line), and the
# consumer decodes the image bytes at dest, the byte after the bitstring
# included, to the unpacker's bytes; so also for image bytes that no packer
# wrote.  Then the consumer's checks of bad arguments.  Prints
# "WORD: N passed, N failed" last.
# Usage: compare.sh WORD REPACKER UNPACKER CONSUMER-COMMAND...
#   (the consumer may run under a runner: ... wine consumer.exe)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
word=$1 repacker=$2 unpacker=$3
shift 3
consumer=("$@")
# shellcheck source=../../scripts/checks.sh
source "$here/../../scripts/checks.sh"

# Data: none, the worked example, text, mixed bytes, and bytes of no pattern
# (a program's own bytes).
: >empty.bin
printf '\5\5\5\5\5\5' >sixes.bin
head -c 6000 "$here/consumer.c" >text.bin
for i in $(seq 1 400); do printf '%d\0\r\n\x1a%03d' $((i * i % 251)) $((i % 7)); done >mixed.bin
head -c 5000 "$repacker" >program.bin  # its bitstring stays within the 0x2000 the unpacker takes
head -c 262160 /dev/zero | tr '\0' '\125' >blank.rom

strip_cr() { tr -d '\r' <"$1"; }
run_quietly() { "$@" >run.out 2>run.err; }
consumer_cache_line() { strip_cr consumer.out | sed -n 's/^cache \([0-9A-F]*\) count \([0-9]*\) length.*/0x\1 (\2 entries)/p'; }
repacker_cache_line() { sed -n 's/^ Best possible cache value: \(.*\)$/\1/p' pack.out; }
# Image bytes from OFFSET (hex), COUNT of them.
image_bytes() { dd if="$1" iflag=skip_bytes,count_bytes skip=$((0x$2)) count="$3" status=none; }

for data in empty.bin sixes.bin text.bin mixed.bin program.bin; do
  for flags in "" "-0" "-optimal" "-0 -optimal"; do
    label="$data${flags:+ $flags}"
    letters=-
    [[ $flags == *-0* ]] && letters+=z
    [[ $flags == *-optimal* ]] && letters+=o
    cp blank.rom image.rom
    rm -f debug.bin
    # shellcheck disable=SC2086
    "$repacker" "$data" image.rom 1000 -debug $flags >pack.out
    check "consumer packs ($label)" eval '"${consumer[@]}" pack "$letters" "$data" packed.bin >consumer.out'
    check "the same bitstring as the repacker ($label)" cmp -s packed.bin debug.bin
    check "the same cache value and count ($label)" \
      eval '[ -n "$(repacker_cache_line)" ] && [ "$(consumer_cache_line)" = "$(repacker_cache_line)" ]'

    length=$(sed -n 's/^ Repacked data size: 0x\([0-9A-F]*\) bytes$/\1/p' pack.out)
    "$unpacker" image.rom unpacked.bin 1000 "$length" >/dev/null
    image_bytes image.rom 1000 $((0x$length + 1)) >stored.bin
    check "consumer unpacks ($label)" run_quietly "${consumer[@]}" unpack stored.bin "$length" back.bin
    check "the same data as the unpacker ($label)" cmp -s back.bin unpacked.bin
  done
done

# Image bytes no packer wrote, at lengths that end inside them, and one whose
# last token reads the byte after it.
cp blank.rom image.rom
dd if=program.bin of=image.rom bs=1 seek=$((0x2000)) conv=notrunc status=none
for length in 0 1 2 7 1F0 BB8 2000; do
  "$unpacker" image.rom unpacked.bin 2000 "$length" >/dev/null
  image_bytes image.rom 2000 $((0x$length + 1)) >stored.bin
  check "consumer decodes image bytes (length $length)" \
    run_quietly "${consumer[@]}" unpack stored.bin "$length" back.bin
  check "as the unpacker does (length $length)" cmp -s back.bin unpacked.bin
done

check "the consumer's checks of bad arguments" eval '"${consumer[@]}" checks >checks.out || { cat checks.out; false; }'

echo "$word: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
