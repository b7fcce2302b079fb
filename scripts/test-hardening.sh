#!/usr/bin/env bash
# Hardening checks: the whole test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (workflow preset asan), then every fuzz target
# for a bounded time from its seed corpus.  Fails on any test failure,
# sanitizer report, crash or broken fuzz property, and prints a summary.
#
#   FUZZ_SECONDS  seconds per fuzz target (default 60)
#
# Crash inputs and logs are kept in build/hardening/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
"$root/scripts/install-deps.sh" libgtest-dev groff-base clang-14 libclang-rt-14-dev
cd "$root"

work="$root/build/hardening"
rm -rf "$work"
mkdir -p "$work"

# Any of these lines in a log is a sanitizer report, whatever the exit status.
sanitizer_report='ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|runtime error:'

echo "== Test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
suite_status=0
cmake --workflow --preset asan 2>&1 | tee "$work/asan-suite.log" || suite_status=$?
suite_result=passed
if [ "$suite_status" -ne 0 ]; then
  suite_result="FAILED (status $suite_status)"
elif grep -qE "$sanitizer_report" "$work/asan-suite.log" build/asan/Testing/Temporary/LastTest.log 2>/dev/null; then
  suite_result="FAILED (sanitizer report)"
fi

echo "== Fuzz targets, $seconds s each"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

# Largest input per target: big enough for every case the target covers
# (the copy search needs more than 129 deltas for a full-length copy past
# the first window; -optimal's ring of last positions wraps past 128), small
# enough to keep executions fast (the -optimal target works out the smallest
# length for every cache value that occurs).
declare -A max_len=([decode]=1024 [round_trip]=1024 [optimal]=512 [copy_search]=200 [arguments]=64 [c_interface]=1024)
failures=0
total_executions=0
rows=()
for target in decode round_trip optimal copy_search arguments c_interface; do
  corpus="$work/corpus/$target"
  mkdir -p "$corpus"
  cp fuzz/corpus/"$target"/* "$corpus"/
  seeds=$(ls "$corpus" | wc -l)
  log="$work/$target.log"
  echo "   fuzz_$target ..."
  status=0
  # check_printf=0: the listing's formatted printing is checked by the
  # comparison with the reference decoder; skipping the interceptor's own
  # format parsing doubles the decode target's speed.
  ASAN_OPTIONS=check_printf=0 "build/fuzz/fuzz/fuzz_$target" \
    -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$work/$target-" "$corpus" >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  executions=${executions:-0}
  total_executions=$((total_executions + executions))
  result=ok
  if [ "$status" -ne 0 ] || grep -qE "$sanitizer_report|fuzz check failed" "$log"; then
    result="FAILED (status $status, see $log)"
    failures=$((failures + 1))
    grep -E -A 20 "$sanitizer_report|fuzz check failed|ERROR: libFuzzer" "$log" | head -n 40 || true
  fi
  rows+=("$(printf '  %-20s %12s executions   corpus %4s -> %4s inputs   %s' \
    "fuzz_$target" "$executions" "$seeds" "$(ls "$corpus" | wc -l)" "$result")")
done

echo
echo "== Hardening summary"
echo "  asan test suite: $suite_result"
printf '%s\n' "${rows[@]}"
echo "  total fuzz executions: $total_executions ($seconds s per target)"

[[ "$suite_result" == passed ]] || exit 1
[ "$failures" -eq 0 ] || exit 1
echo "Hardening checks passed."
