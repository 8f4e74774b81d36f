#!/bin/sh
# Frozen test sets: --make-tests DIR and grading with --tests DIR.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# A set holds each check in the documented files, and a correct program
# passes every one.
test_layout() {
  # The student programs run the primesplit in reference/ beside them.
  grading=$(grading_options)
  "$COMPARE" --make-tests "$scratch/set" 1 >"$scratch/out" 2>"$scratch/err" ||
    fail "--make-tests failed"
  written=$(checks_in "$scratch/set")
  expect_in out "$written checks written to $scratch/set"
  [ -f "$scratch/set/README" ] || fail "no README"
  for file in input stdout stderr status time; do
    [ -f "$scratch/set/001-one/$file" ] || fail "001-one/$file is missing"
  done
  last=$(printf '%03d-random-1-drawn' "$written")
  [ -f "$scratch/set/$last/input" ] || fail "the last check is not $last"
  printf 'Prvociselny rozklad cisla 1 je:\n1\n' >"$scratch/expected"
  cmp -s "$scratch/expected" "$scratch/set/001-one/stdout" || fail "001-one/stdout"
  [ "$(cat "$scratch/set/011-101-digits/status")" = 100 ] || fail "011-101-digits/status"
  # shellcheck disable=SC2086 # $grading holds options, split on purpose.
  compare $grading --tests "$scratch/set" "$(student correct)"
  expect_status 0
  expect_last_line "$written passed, 0 failed"
}

# The verdict lines of TAP: "ok"/"not ok", number, name, and the kind.
verdicts() {
  grep -E '^(not )?ok |^# [a-zA-Z]' "$1" | grep -Ev '^# (time|slowest|[0-9]+ passed)' || true
}

# Grading with a set gives the verdicts of a live run, without saving
# copies of its inputs.
test_same_verdicts_as_live() {
  # The student programs run the primesplit in reference/ beside them.
  grading=$(grading_options)
  "$COMPARE" --make-tests "$scratch/fixed" 0 >/dev/null 2>&1 || fail "--make-tests failed"
  for bug in correct trailing_space leading_zeros segfault wrong_status crlf_output; do
    compare -k --format tap "$(student "$bug")" 0
    verdicts "$scratch/out" >"$scratch/live"
    # shellcheck disable=SC2086 # $grading holds options, split on purpose.
    compare $grading -k --format tap --tests "$scratch/fixed" "$(student "$bug")"
    verdicts "$scratch/out" >"$scratch/frozen"
    cmp -s "$scratch/live" "$scratch/frozen" ||
      fail "$bug: live and frozen verdicts differ: $(diff "$scratch/live" "$scratch/frozen")"
  done
  expect_in out "input: $scratch/fixed/001-one/input (no copy saved)"
  rm -f primesplit-compare-*.txt
  expect_no_files
}

# A set is never written over an earlier one.
test_refuses_a_used_directory() {
  "$COMPARE" --make-tests "$scratch/set" 0 >/dev/null 2>&1 || fail "--make-tests failed"
  compare --make-tests "$scratch/set"
  expect_status 2
  expect_in err "exists and is not an empty directory"
}

run_test "$@"
