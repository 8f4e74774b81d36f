#!/bin/sh
# Times a default run of primesplit-compare (100 rounds) on a correct plain
# solution, trial division by every j from 2 to 999999 on a digit array
# (tests/compare/plain_student.cpp), one check at a time (-j 1: the work of
# the run, which the default spreads over the processors), and prints the
# figures beside the target: such a run may take at most about 90 s, twice
# the 45 s it took before the built inputs of each round. Then the plain solution's own work,
# run directly on the inputs of a frozen set of the same checks: the fixed
# checks in all, and the slowest case of each kind of a round (the drawn
# one: at most 0.2 s).
#
# Usage: bench/compare_plain_student.sh [BUILD_DIR] [RUNS]   (default build/gcc, 1)
set -eu
build=$(cd "${1:-build/gcc}" && pwd)
runs=${2:-1}
compare=$build/primesplit-compare
student=$build/tests/compare/students/student_plain
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
require_built "$compare" "$student"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
run=1
while [ "$run" -le "$runs" ]; do
  started=$(date +%s%N)
  (cd "$work" && "$compare" -j 1 "$student") >"$work/out" 2>&1 || status=$?
  ended=$(date +%s%N)
  tenths=$(((ended - started) / 100000000))
  echo "run $run: $((tenths / 10)).$((tenths % 10)) s wall (target: at most 90 s); $(tail -n 1 "$work/out")"
  grep -E '^(time|slowest check):' "$work/out" | sed 's/^/  /'
  run=$((run + 1))
done
[ "$status" -eq 0 ] || {
  echo "the plain solution did not pass:" >&2
  cat "$work/out" >&2
  exit "$status"
}

# Milliseconds of the plain solution's own work on each check of a set:
# "name milliseconds", one a line.
"$compare" --make-tests "$work/set" 100 >/dev/null
for check in "$work"/set/*/; do
  started=$(date +%s%N)
  "$student" <"$check/input" >/dev/null 2>&1 || true
  ended=$(date +%s%N)
  echo "$(basename "$check") $(((ended - started) / 1000000))"
done >"$work/times"
awk '
  $1 !~ /-random-/ {
    fixed += $2
    if ($2 > slowest) { slowest = $2; which = $1 }
    next
  }
  {
    kind = $1; sub(/^[0-9]+-random-[0-9]+-?/, "", kind); if (kind == "") kind = "instance"
    if ($2 > most[kind]) { most[kind] = $2; where[kind] = $1 }
  }
  END {
    printf "plain solution alone: the fixed checks %.2f s in all (slowest %s, %.2f s)\n", fixed / 1000, which, slowest / 1000
    for (kind in most) printf "  slowest %s case: %.3f s (%s)%s\n", kind, most[kind] / 1000, where[kind], kind == "drawn" ? "; target: at most 0.2 s" : ""
  }' "$work/times"
