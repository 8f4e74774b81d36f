#!/bin/sh
# The summary names the slowest check and warns at 100 times primesplit's
# time; the reference's time comes from a frozen set, so it is fixed.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

test_slow_program_warned() {
  grading=$(grading_options)  # the student programs run primesplit beside them
  "$COMPARE" --make-tests "$scratch/set" 0 >/dev/null 2>&1 || fail "--make-tests failed"
  for check in "$scratch"/set/*/; do printf '0.001000\n' >"$check/time"; done
  # shellcheck disable=SC2086 # $grading holds options, split on purpose.
  compare $grading --tests "$scratch/set" "$(student slow)"
  expect_status 0
  expect_in out "slowest check: one, yours 0.2"
  expect_in out ", primesplit 0.001 s"
  expect_in out "warning: on one your program was 2"
  expect_in out "times slower than primesplit"
  # shellcheck disable=SC2086 # $grading holds options, split on purpose.
  compare $grading --tests "$scratch/set" "$(student correct)"
  if grep -q '^warning' "$scratch/out"; then fail "a correct program got a warning"; fi
}

run_test "$@"
