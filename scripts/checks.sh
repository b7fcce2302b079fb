# Shared by the test scripts (sourced): counted checks and a run of the
# command-line test suite against another build.  The counts add up in
# `passed` and `failed`.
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

# cli_suite WORD LOG COMMAND...: runs the command-line test suite (a gtest
# program, with its environment) as COMMAND, shows its log but for the notes
# of the skipped cases, so that failures show whole, prints "WORD: N passed,
# N failed (N skipped)" and adds the counts.  A suite that ended before its
# summary counts as a failure.
cli_suite() {
  local word=$1 log=$2 status=0 ran suite_passed skipped suite_failed
  shift 2
  "$@" --gtest_brief=1 >"$log" 2>&1 || status=$?
  awk '/: Skipped$/ { skip = 1; next } skip { skip = 0; next } { print }' "$log"
  ran=$(suite_count "$log" '==========')
  suite_passed=$(suite_count "$log" '  PASSED  ')
  skipped=$(suite_count "$log" '  SKIPPED ')
  suite_failed=$((${ran:-0} - ${suite_passed:-0} - ${skipped:-0}))
  [ "$status" -ne 0 ] && [ "$suite_failed" -eq 0 ] && suite_failed=1
  echo "$word: ${suite_passed:-0} passed, $suite_failed failed (${skipped:-0} skipped)"
  passed=$((passed + ${suite_passed:-0}))
  failed=$((failed + suite_failed))
}

suite_count() {  # suite_count LOG TAG: the number on gtest's summary line TAG
  sed -n "s/^\[$2\] \([0-9]*\) tests\{0,1\}[ .].*/\1/p" "$1"
}
