#!/bin/sh
# shellcheck disable=SC2086 # $grade holds options, split on purpose.
# No time-out that the student did not earn: a run that a busy machine kept
# waiting to run for longer than -t is run again, then not graded (exit
# status 2), and never failed. The machine is made busy on one processor,
# which the tool is held to, so that the other processors stay free.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# Skips where the waits cannot be read (/proc/PID/task/*/schedstat) or the
# tool cannot be held to one processor; else sets cpu, the first processor
# this test may use.
one_processor() {
  if [ ! -r /proc/self/schedstat ] || ! command -v taskset >/dev/null; then
    echo "skipped: needs Linux's /proc/PID/schedstat and taskset"
    exit 77
  fi
  cpu=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
}

# Keeps processor $cpu busy: twelve spinning shells, each in a session of
# its own, as a classmate's processes may be; stopped when the test ends.
spin() {
  spinners=
  for _ in 1 2 3 4 5 6 7 8 9 10 11 12; do
    taskset -c "$cpu" setsid sh -c 'while :; do :; done' &
    spinners="$spinners $!"
  done
  trap 'kill $spinners 2>/dev/null || true' EXIT
}

# A set of the first $1 fixed checks in $scratch/set; grade as make_set.
small_set() {
  make_set
  for check in "$scratch"/set/*/; do
    case $(basename "$check") in 00[1-"$1"]-*) ;; *) rm -r "$check" ;; esac
  done
}

# A correct program that needs 0.1 s of CPU time, graded at -t 0.4 beside
# the spinners (a thirteenth of the processor its share): starved twice,
# its check is not graded, and the figures say why.
test_starved_check_is_not_graded() {
  one_processor
  small_set 1
  spin
  taskset -c "$cpu" "$COMPARE" -t 0.4 $grade --tests "$scratch/set" "$(hostile works_a_while)" \
    >"$scratch/out" 2>"$scratch/err" </dev/null && status=0 || status=$?
  expect_status 2
  expect_in out "1 check not graded: the machine was too busy: yours ran 0."
  expect_in out " s of CPU in 0.8 s"
  expect_last_line "0 passed, 0 failed"
  expect_in err "$(hostile works_a_while): 1 check not graded: the machine was too busy; grade it again on a quieter machine"
}

# A class of three hogs (four spinning processes each, each in a session of
# its own) beside a correct program that works 0.1 s a check, all on one
# processor with -j 4: no hog passes (each fails at its CPU-time limit, or
# is not graded, starved by the other hogs), and the correct program is
# never failed (each check passes, or is not graded).
test_classmates_cannot_fail_a_student() {
  one_processor
  small_set 2
  hogs=$(hostile hogs)
  taskset -c "$cpu" "$COMPARE" -t 0.3 -j 4 $grade --tests "$scratch/set" "$hogs" "$hogs" "$hogs" \
    "$(hostile works_a_while)" >"$scratch/out" 2>"$scratch/err" </dev/null && status=0 || status=$?
  [ "$(grep -c "^$hogs: 0 passed, " "$scratch/out")" -eq 3 ] || fail "a hog passed"
  grep -q "^$(hostile works_a_while): [0-2] passed, 0 failed" "$scratch/out" ||
    fail "the correct program failed"
  none_left "$hogs"
}

run_test "$@"
