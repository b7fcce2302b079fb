#!/usr/bin/env bash
# Runs two builds of the repacker side by side over one corpus and reports
# whether every run gave the same bytes (image, debug.bin, console text and
# status) and how the times compare, file by file and mode by mode.
#
# Usage: bench/compare_builds.sh BASE_REPACKER NEW_REPACKER CORPUS_DIR [RUNS]
#
# Every file of CORPUS_DIR is packed at dest 0 of a blank image in four modes
# (default, -0, -optimal, -optimal -0), with -debug so that the whole
# bitstring is compared too.  Times are the best of RUNS (default 5) runs of
# each build, the two builds taking turns, so that a busy spell of the
# machine slows both alike.  Exit status 1 when any bytes differ.
set -euo pipefail
base=$(realpath "$1") new=$(realpath "$2") corpus=$3 runs=${4:-5}
[ -x "$base" ] && [ -x "$new" ] || { echo "Not a program: $1 or $2" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/compare-builds.XXXXXX")
trap 'rm -rf "$work"' EXIT
head -c 262160 /dev/zero >"$work/blank.rom"

# One run of a build in its own folder: the image, debug.bin, the console
# text and the status land there.  Prints the run's time in seconds.
run_once() {
  local repacker=$1 dir=$2 file=$3
  shift 3
  rm -rf "$dir" && mkdir -p "$dir" && cp "$work/blank.rom" "$dir/image.rom"
  local start end status=0
  start=$(date +%s%N)
  (cd "$dir" && "$repacker" "$file" image.rom 0 -debug "$@" >stdout.txt 2>stderr.txt) || status=$?
  end=$(date +%s%N)
  echo "$status" >"$dir/status.txt"
  echo $(((end - start) / 1000))
}

same=0 differ=0 slowest=0
printf '%-28s %-12s %10s %10s %7s\n' file mode base_us new_us ratio
for file in "$corpus"/*; do
  [ -f "$file" ] || continue
  file=$(cd "$(dirname "$file")" && pwd)/$(basename "$file")
  for mode in "" "-0" "-optimal" "-optimal -0"; do
    best_base=999999999 best_new=999999999
    for ((k = 0; k < runs; k++)); do
      # shellcheck disable=SC2086  # the mode is zero, one or two flags
      t=$(run_once "$base" "$work/base" "$file" $mode); ((t < best_base)) && best_base=$t
      # shellcheck disable=SC2086
      t=$(run_once "$new" "$work/new" "$file" $mode); ((t < best_new)) && best_new=$t
    done
    if diff -r "$work/base" "$work/new" >/dev/null; then
      same=$((same + 1))
    else
      differ=$((differ + 1))
      echo "DIFFERENT: $(basename "$file") ${mode:-default}" >&2
    fi
    ratio=$(awk -v b="$best_base" -v n="$best_new" 'BEGIN { printf "%.3f", n / b }')
    printf '%-28s %-12s %10d %10d %7s\n' "$(basename "$file")" "${mode:-default}" "$best_base" "$best_new" "$ratio"
  done
done
echo "Runs with the same bytes: $same; with different bytes: $differ."
[ "$differ" -eq 0 ]
