#!/bin/sh
# The TAP and JUnit reports, TAP by its grammar and JUnit with xml.etree
# (check_report.py).
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# A failing run with -k, and one that stops early (the rest are skipped).
test_failing_run() {
  count_checks
  for keep in -k ""; do
    # shellcheck disable=SC2086 # $keep is empty or one word.
    compare $keep --format tap "$(student trailing_space)" 1
    expect_status 1
    "$PYTHON3" "$SOURCE_DIR/check_report.py" tap "$scratch/out" $((fixed + per_round)) \
      trailing-space "should have rejected this input" "${keep:-stops}" || fail "TAP $keep"
    # shellcheck disable=SC2086
    compare $keep --format junit "$(student trailing_space)" 1
    expect_status 1
    "$PYTHON3" "$SOURCE_DIR/check_report.py" junit "$scratch/out" $((fixed + per_round)) \
      trailing-space "should have rejected this input" "${keep:-stops}" || fail "JUnit $keep"
    expect_in err "passed, 1 failed"
    # JUnit's type= is the kind's identifier, its message= the words.
    expect_in out '<failure message="should have rejected this input" type="should_have_rejected">'
  done
}

test_passing_run() {
  count_checks
  compare --format tap "$(student correct)" 0
  expect_status 0
  "$PYTHON3" "$SOURCE_DIR/check_report.py" tap "$scratch/out" "$fixed" "" "" -k ||
    fail "TAP of a passing run"
}

run_test "$@"
