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

# The C solution passes; each mutant of it fails on the check named beside
# it, each check one that a bug of that kind gets past the others.
test_smoke() {
  command -v gcc >/dev/null || {
    echo "skipped: no gcc to build the mutants"
    exit 77
  }
  mutant limbs.c "$scratch/solution"
  compare "$scratch/solution/program" 1
  expect_status 0
  while IFS='#' read -r id check; do
    dir=$scratch/$(printf '%s' "$id" | tr ':.' '__')
    mutant "$id" "$dir"
    compare "$dir/program" 1
    [ "$status" = 1 ] || fail "$id: status $status, not 1"
    expect_in out "FAIL $check:"
  done <<'EOF2'
MUTANTS
EOF2
}

run_test "$@"
