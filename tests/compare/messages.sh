#!/bin/sh
# What a student reads, pinned by the student programs that make each
# message: time-outs by what arrived, statuses, small differences at line
# ends, the line after the line of zeros.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# Only slow on a 100-digit last line: told which reports arrived and where
# it was, not asked whether it stops.
test_time_out_shows_what_arrived() {
  printf '12\n13\n14\n%0100d\n0\n' 7 >slow.txt
  compare -t 0.5 -i slow.txt "$(student slow_on_100_digits)"
  expect_status 1
  expect_in out "FAIL input: timed out"
  expect_in out "    the reports of the first 3 numbers arrived; it was still working on input line 4: \"$(printf '%0100d' 7)\" (100 digits)"
  expect_not_in out "does it stop"
}

test_time_out_after_every_report() {
  compare -t 0.5 "$(student hangs_at_zero)" 0
  expect_status 1
  expect_in out "FAIL one: timed out"
  expect_in out "    every report had arrived, and then it did not stop: does it stop at the line of zeros, and at the end of the input?"
}

test_time_out_with_nothing_arrived() {
  compare -t 0.5 "$(student ignores_sigterm)" 0
  expect_status 1
  expect_in out "    none of its output arrived: what a program still holds in its output buffer is lost when it is stopped"
  expect_not_in out "does it stop"
}

# Each a line of its own, whole.
test_line_of_its_own() {
  while IFS='#' read -r bug check line; do
    compare "$(student "$bug")" 0
    expect_status 1
    expect_in out "FAIL $check: "
    grep -Fqx -- "    $line" "$scratch/out" || fail "$bug: no line \"$line\""
  done <<'EOF2'
wrong_status#101-digits#exit status: expected (primesplit) 100 (invalid input), yours 1
trailing_space_output#one#your line 2 has 1 extra character at the end: a space
no_final_newline#one#your output does not end with a newline
reads_past_zero#text-after-zero#input line 3: "not a number" (0 digits and 12 other characters)
reads_past_zero#text-after-zero#primesplit stops reading at the line of zeros, input line 2: what follows it is not part of the input
EOF2
}

run_test "$@"
