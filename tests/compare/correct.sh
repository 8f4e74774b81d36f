#!/bin/sh
# A correct program passes.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# Every fixed check and random round passes, the summary names the slowest
# check, and nothing is left behind.
test_passes_every_check() {
  count_checks
  compare "$(student correct)" 2
  expect_status 0
  expect_last_line "$((fixed + 2 * per_round)) passed, 0 failed"
  expect_in out "slowest check: "
  expect_no_files
}

# A correct plain solution, a hundred times slower than primesplit and more,
# passes too, with no warning about its speed.
test_plain_solution_passes() {
  count_checks
  compare "$(student plain)" 1
  expect_status 0
  expect_last_line "$((fixed + per_round)) passed, 0 failed"
  expect_not_in out "warning"
  expect_no_files
}

run_test "$@"
