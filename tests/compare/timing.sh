#!/bin/sh
# The summary names the slowest check, and warns only when a check used
# more than half of the time limit, however much slower than primesplit it
# was; the reference's time comes from a frozen set, so it is fixed.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

test_slow_program_warned() {
  # The student programs run the primesplit in reference/ beside them.
  grading=$(grading_options)
  "$COMPARE" --make-tests "$scratch/set" 0 >/dev/null 2>&1 || fail "--make-tests failed"
  for check in "$scratch"/set/*/; do printf '0.001000\n' >"$check/time"; done
  # 0.2 s on check one: 200 times primesplit's time, a fiftieth of the limit.
  # shellcheck disable=SC2086 # $grading holds options, split on purpose.
  compare $grading --tests "$scratch/set" "$(student slow)"
  expect_status 0
  expect_in out "slowest check: one, yours 0.2"
  expect_in out ", primesplit 0.001 s"
  if grep -q '^warning' "$scratch/out"; then fail "warned below half of the time limit"; fi
  # shellcheck disable=SC2086 # $grading holds options, split on purpose.
  compare $grading -t 0.3 --tests "$scratch/set" "$(student slow)"
  expect_status 0
  expect_in out "warning: on one your program took 0.2"
  expect_in out ", more than half of the time limit of 0.3 s (-t), with 0.0"
  expect_in out " to spare: a slower machine may run out of time"
}

run_test "$@"
