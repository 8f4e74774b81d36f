#!/bin/sh
# A few mutants of a correct solution of bench/mutants, a smoke test of the
# measure that bench/mutants/mutate.py makes with hundreds of them.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"


# Each mutant and the check that catches it: leading zeros that fill a limb
# of their own left in place, the low limb read for the high one, the
# number narrowed to 32 bits, the header cut to 99 digits, the error
# message on standard output.
mutants='limbs.c:28:2 leading-zeros-on-many-lines
limbs.c:60:5 two-large-primes
limbs.c:60:9 square-of-999983
limbs.c:72:2 power-of-two-100-digits
limbs.c:134:0 101-digits'

# On a frozen set of those checks alone, the C solution passes every one
# and each mutant fails its own.
test_smoke() {
  command -v gcc >/dev/null || {
    echo "skipped: no gcc to build the mutants"
    exit 77
  }
  make_set
  mkdir "$scratch/five"
  for check in $(printf '%s\n' "$mutants" | cut -d ' ' -f 2); do
    mv "$scratch"/set/[0-9][0-9][0-9]-"$check" "$scratch/five/" || fail "no check $check"
  done
  # shellcheck disable=SC2046 # one mutant's id a word
  "$PYTHON3" "$SOURCE_DIR/../../bench/mutants/mutate.py" make "$scratch/built" limbs.c \
    $(printf '%s\n' "$mutants" | cut -d ' ' -f 1) || fail "the solution or a mutant does not build"
  # shellcheck disable=SC2086 # $grade holds options, split on purpose.
  compare $grade --tests "$scratch/five" "$scratch/built/limbs_c/program"
  expect_status 0
  expect_last_line "5 passed, 0 failed"
  printf '%s\n' "$mutants" | while read -r id check; do
    # shellcheck disable=SC2086
    compare $grade --tests "$scratch/five" "$scratch/built/$(printf '%s' "$id" | tr ':.' '__')/program"
    [ "$status" = 1 ] || fail "$id: status $status, not 1"
    expect_in out "FAIL $check:"
  done
}

run_test "$@"
