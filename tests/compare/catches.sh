#!/bin/sh
# Each student program is caught on the first check that shows its bug, and
# the rest of the run follows from -k.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# The failure is named as a student would name it, it is the only one shown,
# and that check's input is saved under its name.
test_first_failure_named() {
  while IFS='#' read -r bug check kind shows input; do
    rm -f primesplit-compare-*.txt
    compare -t 2 "$(student "$bug")" 0
    expect_status 1
    expect_in out "FAIL $check: $kind"
    expect_in out "$shows"
    [ "$(grep -c '^FAIL' "$scratch/out")" -eq 1 ] || fail "$bug: more than one failure shown"
    expect_in out "input saved to primesplit-compare-$check.txt"
    # shellcheck disable=SC2059 # the table's input is a printf format.
    printf "$input" >"$scratch/input"
    cmp -s "$scratch/input" "primesplit-compare-$check.txt" || fail "$bug: saved input differs"
  done <<'EOF2'
trailing_space#trailing-space#should have rejected this input#rule: a line may hold only the digits 0 to 9; column 3 is a space#12 \n0\n
leading_zeros#leading-zeros-01#wrong output#expected (primesplit): "Prvociselny rozklad cisla 01 je:"#01\n0\n
one_empty_line#one#wrong output#yours:                 ""#1\n0\n
empty_line_ends#empty-line#should have rejected this input#rule: each line must hold a number; this line is empty#12\n\n0\n
crlf_output#one#Windows line endings in the output#yours:                 "Prvociselny rozklad cisla 1 je:\r"#1\n0\n
segfault#power-of-two-100-digits#crashed with segmentation fault (SIGSEGV)#build it with -fsanitize=address -g#8749002899132047697490008908470485461412677723572849745703082425639811996797503692894052708092215296\n0\n
wrong_status#101-digits#wrong exit status#exit status: expected (primesplit) 100 (invalid input), yours 1#10000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000\n0\n
rejects_100_digits#power-of-two-100-digits#rejected a valid input#input line 1: "8749002899132047697490008908470485461412677723572849745703082425639811996797503692894052708092215296" (100 digits)#8749002899132047697490008908470485461412677723572849745703082425639811996797503692894052708092215296\n0\n
error_on_stdout#101-digits#wrong output#yours:                 "Error: Chybny vstup!"#10000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000\n0\n
heap_overflow#power-of-two-100-digits#crashed: AddressSanitizer found a memory error#AddressSanitizer stopped it: "SUMMARY: AddressSanitizer: heap-buffer-overflow#8749002899132047697490008908470485461412677723572849745703082425639811996797503692894052708092215296\n0\n
nul_output#one#wrong output#yours:                 "Prvociselny rozklad cisla 1 je:\0"#1\n0\n
skips_tabs#trailing-tab#should have rejected this input#rule: a line may hold only the digits 0 to 9; column 3 is a tab (\t)#12\t\n0\n
long_zero_line_ends#101-zeros#should have rejected this input#rule: a number has at most 100 digits; this one has 101#12\n00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000\n0\n
uint32_up_to_10_digits#around-2-to-32#wrong output#expected (primesplit): "Prvociselny rozklad cisla 4294967296 je:"#4294967289\n4294967295\n4294967296\n4294967297\n4294967303\n0\n
uint64_up_to_20_digits#around-2-to-64#wrong output#input line 3: "18446744073709551616" (20 digits)#18446744073709551609\n18446744073709551615\n18446744073709551616\n18446744073709551617\n18446744073709551623\n0\n
at_most_24_factors#first-25-primes#wrong output#expected (primesplit): "2 x 3 x 5 x 7 x 11 x 13 x 17 x 19 x 23 x 29 x 31 x 37 x 41 x 43 x 47 x 53 x 59 x 61 x 67 x 71 x 73 x 79 x 83 x 89 x 97"#2305567963945518424753102147331756070\n0\n
EOF2
}

# With -k every check runs: the bug shows on its one check only.
test_keep_going_runs_every_check() {
  count_checks
  compare -k "$(student trailing_space)" 0
  expect_status 1
  expect_last_line "$((fixed - 1)) passed, 1 failed"
}

# Without -k the checks after the failure are counted as not run.
test_stop_counts_the_rest() {
  count_checks
  compare "$(student one_empty_line)" 0
  expect_status 1
  expect_last_line "0 passed, 1 failed"
  expect_in out "$((fixed - 1)) checks not run: the run stopped at the first failure"
}

run_test "$@"
