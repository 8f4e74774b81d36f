#!/bin/sh
# A failing input is saved once under the check's name; checking it again
# with -i neither saves another copy nor passes.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

test_saved_once_and_checked_again() {
  count_checks
  compare "$(student leading_zeros)" 0
  expect_status 1
  compare "$(student leading_zeros)" 0
  expect_in out "input saved to primesplit-compare-leading-zeros-01.txt (by an earlier run)"
  compare -i primesplit-compare-leading-zeros-01.txt "$(student leading_zeros)"
  expect_status 1
  expect_in out "FAIL input: wrong output"
  expect_in out "input: primesplit-compare-leading-zeros-01.txt (no copy saved)"
  [ "$(ls)" = primesplit-compare-leading-zeros-01.txt ] || fail "files: $(ls)"
  compare -i primesplit-compare-leading-zeros-01.txt "$(student correct)"
  expect_status 0
  expect_last_line "$per_round passed, 0 failed"
}

run_test "$@"
