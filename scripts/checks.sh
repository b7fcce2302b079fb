# Shared by the test scripts (sourced): counted checks, counted parts (a
# test program that counts its own cases) and a run of the command-line test
# suite against another build.  The counts add up in `passed` and `failed`.
passed=0
failed=0

check() {  # check NAME COMMAND...: runs the command, counts and reports it
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
  fi
}

# add_counts PASSED FAILED STATUS: adds a part's counts, and sets
# part_failed to the failures it counts: a part whose command failed
# (STATUS not 0) with no failure counted ended before its summary, and counts
# as one.
add_counts() {
  part_failed=${2:-0}
  if [ "$3" -ne 0 ] && [ "$part_failed" -eq 0 ]; then part_failed=1; fi
  passed=$((passed + ${1:-0}))
  failed=$((failed + part_failed))
}

# counted_part WORD LOG COMMAND...: runs a test that prints its cases and
# ends with "WORD: N passed, N failed", shows its output (kept in LOG) and
# adds its counts (the caller sets pipefail, so that the test's status
# counts, not tee's).
counted_part() {
  local word=$1 log=$2 status=0
  shift 2
  "$@" | tee "$log" || status=$?
  add_counts "$(sed -n "s/^$word: \([0-9]*\) passed, .*/\1/p" "$log")" \
    "$(sed -n "s/^$word: [0-9]* passed, \([0-9]*\) failed$/\1/p" "$log")" "$status"
}

# cli_suite WORD LOG COMMAND...: runs the command-line test suite (a gtest
# program, with its environment) as COMMAND, shows its log but for the notes
# of the skipped cases, so that failures show whole, prints "WORD: N passed,
# N failed (N skipped)" and adds the counts.
cli_suite() {
  local word=$1 log=$2 status=0 ran suite_passed skipped
  shift 2
  "$@" --gtest_brief=1 >"$log" 2>&1 || status=$?
  awk '/: Skipped$/ { skip = 1; next } skip { skip = 0; next } { print }' "$log"
  ran=$(suite_count "$log" '==========')
  suite_passed=$(suite_count "$log" '  PASSED  ')
  skipped=$(suite_count "$log" '  SKIPPED ')
  add_counts "${suite_passed:-0}" $((${ran:-0} - ${suite_passed:-0} - ${skipped:-0})) "$status"
  echo "$word: ${suite_passed:-0} passed, $part_failed failed (${skipped:-0} skipped)"
}

suite_count() {  # suite_count LOG TAG: the number on gtest's summary line TAG
  sed -n "s/^\[$2\] \([0-9]*\) tests\{0,1\}[ .].*/\1/p" "$1"
}
