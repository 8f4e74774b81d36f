#!/bin/sh
# A few mutants of a correct solution of bench/mutants, a smoke test of the
# measure that bench/mutants/mutate.py makes with hundreds of them.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# Writes and builds solution or mutant $1 as $2/program.
mutant() {
  "$PYTHON3" "$SOURCE_DIR/../../bench/mutants/mutate.py" make "$1" "$2" ||
    fail "$1 does not build"
}

# The C solution passes; each mutant fails on the check named beside it:
# leading zeros that fill a limb of their own left in place, the low limb
# read for the high one, the number narrowed to 32 bits, the header cut to
# 99 digits, the error message on standard output.
test_smoke() {
  command -v gcc >/dev/null || {
    echo "skipped: no gcc to build the mutants"
    exit 77
  }
  mutant limbs.c "$scratch/solution"
  compare "$scratch/solution/program" 0
  expect_status 0
  while IFS='#' read -r id check; do
    dir=$scratch/$(printf '%s' "$id" | tr ':.' '__')
    mutant "$id" "$dir"
    compare "$dir/program" 0
    [ "$status" = 1 ] || fail "$id: status $status, not 1"
    expect_in out "FAIL $check:"
  done <<'EOF2'
limbs.c:28:2#leading-zeros-on-many-lines
limbs.c:60:5#two-primes-below-million
limbs.c:60:9#square-of-999983
limbs.c:72:2#power-of-two-100-digits
limbs.c:134:0#101-digits
EOF2
}

run_test "$@"
