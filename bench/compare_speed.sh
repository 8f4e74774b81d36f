#!/bin/sh
# Times whole primesplit-compare commands as a student and a teacher run
# them, medians of RUNS, and prints each figure beside its target:
#   fast     a correct fast program (a copy of primesplit under another
#            name, a byte longer) at the default COUNT: at most 1.5 s on every processor,
#            at most 5 s pinned to two (taskset -c 0,1)
#   plain    a correct plain solution (trial division by every j,
#            tests/compare/plain_student.cpp) at the default COUNT: at most
#            10 s on every processor
#   sandbox  the sandbox's cost per run: the fast program with -j 1, against
#            --no-sandbox, divided by the checks: at most 1 ms
#   class    16 programs against a default frozen set (--make-tests): at
#            most half of what it took before
#
# Usage: bench/compare_speed.sh [BUILD_DIR] [RUNS] [MEASURE...]
#   BUILD_DIR holds primesplit-compare, its launcher and primesplit
#   (default build/gcc); RUNS defaults to 3; MEASURE is any of fast, pinned,
#   plain, sandbox, class (default: all). STUDENT_PLAIN names the plain
#   solution (default BUILD_DIR/tests/compare/students/student_plain);
#   PINNED the two processors of pinned (default 0,1: pick two idle ones on
#   a shared machine).
set -eu
build=$(cd "${1:-build/gcc}" && pwd)
runs=${2:-3}
if [ $# -gt 2 ]; then
  shift 2
else
  set --
fi
measures=${*:-fast pinned plain sandbox class}
compare=$build/primesplit-compare
plain=${STUDENT_PLAIN:-$build/tests/compare/students/student_plain}
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
require_built "$compare" "$build/primesplit"
work=$(mktemp -d)
# As root without the sandbox, the programs run as nobody, who must reach them.
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
# primesplit with a byte more at its end: the same program, but not its
# bytes, which the tool refuses as a student's program.
fast_copy() {
  cp "$build/primesplit" "$1"
  printf '%s' "${2:-x}" >>"$1"
}
fast_copy "$work/solution"

# Seconds of one whole command, with three decimals; its status must be 0.
seconds_of() {
  started=$(date +%s%N)
  if ! (cd "$work" && "$@") >"$work/out" 2>&1; then
    echo "failed: $*" >&2
    tail -n 5 "$work/out" >&2
    exit 1
  fi
  ended=$(date +%s%N)
  millis=$(((ended - started) / 1000000))
  printf '%d.%03d\n' $((millis / 1000)) $((millis % 1000))
}

# The median of RUNS runs of a command, and every run's figure.
median_of() {
  : >"$work/times"
  run=1
  while [ "$run" -le "$runs" ]; do
    seconds_of "$@" >>"$work/times"
    run=$((run + 1))
  done
  all=$(sort -n "$work/times" | tr '\n' ' ')
  median=$(sort -n "$work/times" | sed -n "$(((runs + 1) / 2))p")
  echo "$median ($all)"
}

checks_of() { sed -n 's/^\([0-9][0-9]*\) passed.*/\1/p' "$work/out" | tail -n 1; }

processors=$(nproc)
for measure in $measures; do
  case $measure in
    fast)
      echo "fast program, default COUNT, $processors processors: $(median_of "$compare" ./solution) s (target: at most 1.5 s)"
      ;;
    pinned)
      pinned=${PINNED:-0,1}
      echo "fast program, default COUNT, taskset -c $pinned: $(median_of taskset -c "$pinned" "$compare" ./solution) s (target: at most 5 s)"
      ;;
    plain)
      [ -x "$plain" ] || {
        echo "no $plain: build the gcc preset with tests" >&2
        exit 2
      }
      cp "$plain" "$work/plain"
      echo "plain solution, default COUNT, $processors processors: $(median_of "$compare" ./plain) s (target: at most 10 s)"
      ;;
    sandbox)
      sandboxed=$(median_of "$compare" -j 1 ./solution)
      checks=$(checks_of)
      bare=$(median_of "$compare" -j 1 --no-sandbox ./solution)
      per_run=$(echo "${sandboxed%% *} ${bare%% *} $checks" |
        awk '{ printf "%.2f", ($1 - $2) * 1000 / $3 }')
      echo "sandbox per run, -j 1: $per_run ms over $checks checks (sandboxed $sandboxed s, --no-sandbox $bare s; target: at most 1 ms)"
      ;;
    class)
      [ -d "$work/set" ] || "$compare" --make-tests "$work/set" >/dev/null
      i=1
      programs=
      while [ "$i" -le 16 ]; do
        fast_copy "$work/student$i" "$i"
        programs="$programs ./student$i"
        i=$((i + 1))
      done
      # shellcheck disable=SC2086 # the programs are words on purpose
      echo "class of 16 against a default frozen set, $processors processors: $(median_of "$compare" --tests set $programs) s (target: half of before)"
      ;;
    *)
      echo "unknown measure $measure" >&2
      exit 2
      ;;
  esac
done
