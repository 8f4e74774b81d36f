#!/bin/sh
# Times a default run of primesplit-compare (100 rounds) on a correct plain
# solution, trial division by every j from 2 to 999999 on a digit array
# (tests/compare/plain_student.cpp), and prints the figures beside the
# target: such a run may take at most about 90 s, twice the 45 s it took
# before the built inputs of each round.
#
# Usage: bench/compare_plain_student.sh [BUILD_DIR] [RUNS]   (default build/gcc, 1)
set -eu
build=$(cd "${1:-build/gcc}" && pwd)
runs=${2:-1}
compare=$build/primesplit-compare
student=$build/tests/compare/students/student_plain
for file in "$compare" "$student"; do
  [ -x "$file" ] || {
    echo "no $file: build the gcc preset first (cmake --workflow --preset gcc)" >&2
    exit 2
  }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
run=1
while [ "$run" -le "$runs" ]; do
  started=$(date +%s%N)
  (cd "$work" && "$compare" "$student") >"$work/out" 2>&1 || status=$?
  ended=$(date +%s%N)
  tenths=$(((ended - started) / 100000000))
  echo "run $run: $((tenths / 10)).$((tenths % 10)) s wall (target: at most 90 s); $(tail -n 1 "$work/out")"
  grep -E '^(time|slowest check):' "$work/out" | sed 's/^/  /'
  run=$((run + 1))
done
[ "$status" -eq 0 ] || {
  echo "the plain solution did not pass:" >&2
  cat "$work/out" >&2
}
exit "$status"
