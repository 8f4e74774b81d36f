#!/bin/sh
# The first failure is shrunk to the fewest numbers that still fail the same
# way, shown, and saved beside the input as primesplit-compare-NAME-shrunk.txt.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# Compares the file $1 with the printf format $2.
expect_file() {
  # shellcheck disable=SC2059 # $2 is a printf format.
  printf "$2" >"$scratch/expected"
  cmp -s "$scratch/expected" "$1" || fail "$1 holds: $(cat "$1")"
}

# Six numbers, of which one is above 2^64: that one alone is left. Under -i
# the input is not copied, the shrunk one is.
test_six_numbers_to_one() {
  printf '12\n18446744073709551617\n7\n99\n1000003\n8\n0\n' >six.txt
  compare -i six.txt "$(student uint64_up_to_20_digits)"
  expect_status 1
  expect_in out "FAIL input: wrong output"
  expect_in out "    shrunk from 6 numbers to 1, the smallest input found that still fails the same way:"
  expect_in out '      "18446744073709551617"'
  expect_in out "    shrunk input saved to primesplit-compare-input-shrunk.txt"
  expect_file primesplit-compare-input-shrunk.txt '18446744073709551617\n0\n'
  [ "$(echo *)" = "primesplit-compare-input-shrunk.txt six.txt" ] || fail "files: $(ls)"
}

# A live run keeps the whole input and the shrunk one.
test_live_run_saves_both() {
  compare "$(student uint64_up_to_20_digits)" 0
  expect_status 1
  expect_in out "FAIL around-2-to-64: wrong output"
  expect_in out "shrunk from 5 numbers to 1,"
  [ -f primesplit-compare-around-2-to-64.txt ] || fail "the input is not saved"
  expect_file primesplit-compare-around-2-to-64-shrunk.txt '18446744073709551616\n0\n'
}

# The line that breaks a rule and the line of zeros stay; a crash on long
# lines is shrunk to the shortest number that still crashes.
test_kept_lines_and_shorter_numbers() {
  while IFS='#' read -r bug input numbers shrunk; do
    rm -f ./*.txt
    # shellcheck disable=SC2059 # the table's inputs are printf formats.
    printf "$input" >input.txt
    compare -i input.txt "$(student "$bug")"
    expect_status 1
    expect_in out "shrunk from $numbers numbers to 1,"
    expect_file primesplit-compare-input-shrunk.txt "$shrunk"
  done <<EOF2
trailing_space#1\n2\n3 \n4\n0\n#4#3 \n0\n
segfault#5\n$(printf '%0100d' 0 | tr 0 7)\n6\n0\n#3#$(printf '%021d' 0 | tr 0 7)\n0\n
EOF2
}

# Never a time-out (each try could take the whole limit), a frozen set
# (primesplit is not asked) or an input of one number.
test_only_some_failures_shrunk() {
  printf '12\n13\n14\n%0100d\n0\n' 7 >slow.txt
  compare -t 0.5 -i slow.txt "$(student slow_on_100_digits)"
  expect_status 1
  expect_in out "FAIL input: timed out"
  expect_not_in out "shrunk from"
  "$COMPARE" --make-tests "$scratch/set" 0 >/dev/null 2>&1 || fail "--make-tests failed"
  # shellcheck disable=SC2046 # the options are split on purpose.
  compare $(grading_options) --tests "$scratch/set" "$(student uint64_up_to_20_digits)"
  expect_in out "FAIL around-2-to-64: wrong output"
  expect_not_in out "shrunk from"
  compare "$(student leading_zeros)" 0
  expect_in out "FAIL leading-zeros-01: wrong output"
  expect_not_in out "shrunk from"
  [ "$(echo *)" = "primesplit-compare-leading-zeros-01.txt slow.txt" ] || fail "files: $(ls)"
}

run_test "$@"
