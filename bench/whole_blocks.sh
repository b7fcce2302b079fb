#!/usr/bin/env bash
# Packs blocks shaped like the ones found in real images and unpacks them
# again, and counts, kind by kind and mode by mode, the blocks that do not
# come back whole.
#
# Usage: bench/whole_blocks.sh REPACKER UNPACKER
#        bench/whole_blocks.sh --write-corpus DIRECTORY
#
# The corpus is made here, the same every time: 150 blocks of each kind,
# 16 to 4000 bytes long,
#   text    words, then 1 to 16 bytes of 00 padding
#   table   small values (0 to 20), then 1 to 16 bytes of 00 padding
#   tiles   16-byte tiles of the bytes 00, FF, 3C and 7E
#   script  printable text, then the terminator FF FF
# Every block is packed at 0x100 into a fresh FF-filled image in four modes
# (default, -0, -optimal, -optimal -0) and unpacked with the length the
# repacker printed.  A block whose bitstring is longer than the unpacker
# reads (0x2000 bytes) is left out and counted.  Exit status 1 when any
# block comes back short or wrong, or fails to pack.
set -euo pipefail

BLOCKS_PER_KIND=150
KINDS=(text table tiles script)
MODES=("" "-0" "-optimal" "-optimal -0")

# Writes the corpus into a directory: KIND-NNN.bin.
write_corpus() {
  mkdir -p "$1"
  python3 - "$1" "$BLOCKS_PER_KIND" <<'PYTHON'
import sys

directory, count = sys.argv[1], int(sys.argv[2])

class SplitMix64:
    def __init__(self, seed):
        self.state = seed
    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & (2**64 - 1)
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & (2**64 - 1)
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & (2**64 - 1)
        return z ^ (z >> 31)
    def below(self, bound):
        return self.next() % bound
    def between(self, low, high):
        return low + self.below(high - low + 1)

WORDS = ["the", "of", "and", "to", "a", "is", "you", "it", "sword", "castle", "king", "gold",
         "north", "gate", "shop", "potion", "again", "welcome", "traveller", "dragon"]

# Sizes spread evenly on a log scale, so that short blocks are as common as
# long ones.
def block_size(random, smallest=16, largest=4000):
    fraction = random.below(1 << 20) / (1 << 20)
    return min(largest, int(smallest * (largest / smallest) ** fraction))

def words(random, size):
    text = bytearray()
    while len(text) < size:
        text += random_word(random)
        mark = random.below(12)
        text += b". " if mark == 0 else b", " if mark == 1 else b"\n" if mark == 2 else b" "
    return bytes(text[:size])

def random_word(random):
    word = WORDS[random.below(len(WORDS))].encode()
    return word.capitalize() if random.below(5) == 0 else word

def text(random):
    padding = random.between(1, 16)
    return words(random, block_size(random) - padding) + bytes(padding)

def table(random):
    padding = random.between(1, 16)
    return bytes(random.below(21) for _ in range(block_size(random) - padding)) + bytes(padding)

# Rows of a tile repeat now and then, and so do whole tiles.
def tiles(random):
    palette = [0x00, 0xFF, 0x3C, 0x7E]
    out = bytearray()
    tile_count = max(1, block_size(random) // 16)
    while len(out) < 16 * tile_count:
        if out and random.below(3) == 0:
            start = 16 * random.below(len(out) // 16)
            out += out[start:start + 16]
            continue
        row = bytes(2)
        for line in range(8):
            if line == 0 or random.below(2) == 0:
                row = bytes(palette[random.below(4)] for _ in range(2))
            out += row
    return bytes(out)

def script(random):
    return words(random, block_size(random) - 2).replace(b"\n", b"|") + b"\xff\xff"

MAKERS = {"text": text, "table": table, "tiles": tiles, "script": script}
for seed, (kind, make) in enumerate(MAKERS.items(), start=1):
    random = SplitMix64(0x0B10C + seed)
    for n in range(count):
        with open(f"{directory}/{kind}-{n:03d}.bin", "wb") as out:
            out.write(make(random))
PYTHON
}

if [ "${1:-}" = --write-corpus ] && [ $# -eq 2 ]; then
  write_corpus "$2"
  exit 0
fi
[ $# -eq 2 ] || { echo "Usage: $0 REPACKER UNPACKER | --write-corpus DIRECTORY" >&2; exit 2; }
repacker=$(realpath "$1") unpacker=$(realpath "$2")
if [ ! -x "$repacker" ] || [ ! -x "$unpacker" ]; then
  echo "Not a program: $1 or $2" >&2
  exit 2
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/whole-blocks.XXXXXX")
trap 'rm -rf "$work"' EXIT
write_corpus "$work/corpus"
head -c 262160 /dev/zero | tr '\0' '\377' >"$work/ff.rom"

# Packs and unpacks one block in one mode.  Prints "whole", "short" (a
# prefix of the block came back), "wrong", "failed" (either tool did not
# end with status 0) or "long" (a bitstring over 0x2000 bytes: left out).
round_trip() {
  local block=$1 mode=$2 length
  cp "$work/ff.rom" "$work/image.rom"
  # shellcheck disable=SC2086  # the mode is zero, one or two flags
  if ! "$repacker" "$block" "$work/image.rom" 100 $mode >"$work/repacker.txt" 2>&1; then
    echo failed && return
  fi
  length=$(tr -d '\r' <"$work/repacker.txt" | sed -n 's/^ Repacked data size: 0x\([0-9A-F]*\) bytes$/\1/p')
  if [ -z "$length" ]; then echo failed && return; fi
  if ((0x$length > 0x2000)); then echo long && return; fi
  if ! "$unpacker" "$work/image.rom" "$work/out.bin" 100 "$length" >"$work/unpacker.txt" 2>&1; then
    echo failed && return
  fi
  if cmp -s "$work/out.bin" "$block"; then
    echo whole
  elif [ "$(stat -c %s "$work/out.bin")" -lt "$(stat -c %s "$block")" ] &&
    cmp -s -n "$(stat -c %s "$work/out.bin")" "$work/out.bin" "$block"; then
    echo short
  else
    echo wrong
  fi
}

echo "Blocks that do not come back whole, of $BLOCKS_PER_KIND of each kind:"
printf '%-8s %-12s %s\n' kind mode result
bad=0 left_out=0
for kind in "${KINDS[@]}"; do
  for mode in "${MODES[@]}"; do
    whole=0 short=0 wrong=0 failed=0 long=0
    for block in "$work/corpus/$kind"-*.bin; do
      result=$(round_trip "$block" "$mode")
      case $result in
        whole) whole=$((whole + 1)) ;;
        short) short=$((short + 1)) ;;
        wrong) wrong=$((wrong + 1)) ;;
        failed) failed=$((failed + 1)) ;;
        long) long=$((long + 1)) ;;
      esac
    done
    line="$short of $((BLOCKS_PER_KIND - long)) short"
    ((wrong == 0)) || line+=", $wrong wrong"
    ((failed == 0)) || line+=", $failed failed"
    ((long == 0)) || line+=" ($long left out: bitstring over 0x2000 bytes)"
    printf '%-8s %-12s %s\n' "$kind" "${mode:-default}" "$line"
    bad=$((bad + short + wrong + failed))
    left_out=$((left_out + long))
  done
done
echo "Blocks not whole in all: $bad; left out (bitstring over 0x2000 bytes): $left_out."
[ "$bad" -eq 0 ]
