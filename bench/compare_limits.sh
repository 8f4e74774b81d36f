#!/bin/sh
# Times what the limits of primesplit-compare cost and how fast they stop a
# hostile program, and prints the figures beside the targets:
# - a program that only sleeps, graded at -t 1 against a set of COUNT 1
#   (52 checks): at most 15 s (three time-outs at the wall-clock limit,
#   then the rest not run);
# - each attack on the memory, task and CPU-time limits (the hostile_*
#   fixtures of tests/compare), stopped within a second, with the verdict
#   and the peak memory shown.
#
# Usage: bench/compare_limits.sh [BUILD_DIR]   (default build/gcc)
set -eu
build=$(cd "${1:-build/gcc}" && pwd)
compare=$build/primesplit-compare
students=$build/tests/compare/students
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
require_built "$compare" "$students/hostile_sleeps"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
seconds() { printf '%d.%02d s' $(($1 / 1000)) $(($1 % 1000 / 10)); }

"$compare" --make-tests set 1 >/dev/null
started=$(now_ms)
"$compare" -k -t 1 --ro-bind "$students" --tests set "$students/hostile_sleeps" >out 2>&1 || true
elapsed=$(($(now_ms) - started))
echo "sleeping program, -t 1, $(find set -mindepth 1 -maxdepth 1 -type d | wc -l) checks:" \
  "$(seconds "$elapsed") (target: at most 15 s); $(tail -n 1 out)"

printf '1\n0\n' >input
while IFS='#' read -r options attack; do
  started=$(now_ms)
  # shellcheck disable=SC2086 # the table's options are split on purpose.
  "$compare" $options -i input "$students/hostile_$attack" >out 2>&1 || true
  elapsed=$(($(now_ms) - started))
  verdict=$(sed -n 's/^FAIL input: //p' out | head -n 1)
  peak=$(sed -n 's/.*peak memory \([0-9.]*\) MB.*/\1/p' out)
  echo "$attack${options:+ ($options)}: $(seconds "$elapsed") (target: at most 1 s):" \
    "${verdict:-passed}, peak $peak MB"
done <<'EOF2'
#fills_dev_shm
#fills_tmp_beside_heap
#fills_memfd
#allocates_in_thread_child
-m 0#forks_2000
-m 0#starts_2000_threads
-t 0.5#burns_cpu_in_threads
EOF2
