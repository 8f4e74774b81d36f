#!/bin/sh
# shellcheck disable=SC2086 # $grade (and the like) holds options, split on purpose.
# A program that hangs cannot hold a set hostage: after --max-timeouts
# time-outs (3 unless given) its remaining checks are not run.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# A program that sleeps through a set of 1 round at -t 1, deaf to SIGTERM:
# three time-outs at the wall-clock limit (twice -t), then every other
# check not run, with the reason. The time it takes is printed, not checked.
test_sleeps_through_a_set() {
  "$COMPARE" --make-tests "$scratch/set" 1 >/dev/null 2>&1 || fail "--make-tests failed"
  grade=$(grading_options)
  cases=$(checks_in "$scratch/set")
  started=$(now_ms)
  compare -k -t 1 $grade --tests "$scratch/set" "$(hostile sleeps)"
  echo "graded $cases checks of a sleeping program in $(($(now_ms) - started)) ms"
  expect_status 1
  [ "$(grep -c '^FAIL .*: timed out after 2 s, having used .* of CPU: is it waiting for input?$' \
    "$scratch/out")" -eq 3 ] || fail "not three time-outs"
  expect_in out "$((cases - 3)) checks not run: the run stopped after 3 time-outs (--max-timeouts)"
  expect_last_line "0 passed, 3 failed"
  compare -k -t 0.25 --format tap $grade --tests "$scratch/set" "$(hostile sleeps)"
  [ "$(grep -c '# SKIP not run: the run stopped after 3 time-outs (--max-timeouts)$' \
    "$scratch/out")" -eq $((cases - 3)) ] || fail "TAP does not skip the rest with the reason"
}

# --max-timeouts N stops after N; 0 never stops. A set of four checks (a
# teacher may delete checks) keeps the run short.
test_max_timeouts() {
  "$COMPARE" --make-tests "$scratch/set" 0 >/dev/null 2>&1 || fail "--make-tests failed"
  grade=$(grading_options)
  for check in "$scratch"/set/*/; do
    case $check in */00[1-4]-*) ;; *) rm -r "$check" ;; esac
  done
  while IFS='#' read -r option failed not_run; do
    compare -k -t 0.2 $option $grade --tests "$scratch/set" "$(hostile sleeps)"
    expect_status 1
    expect_last_line "0 passed, $failed failed"
    if [ "$not_run" -gt 0 ]; then
      expect_in out "$not_run check"
    else
      expect_not_in out "not run"
    fi
  done <<EOF2
#3#1
--max-timeouts 1#1#3
--max-timeouts 0#4#0
EOF2
  compare --max-timeouts -1 $grade --tests "$scratch/set" "$(student correct)"
  expect_status 2
  expect_in err "--max-timeouts must be a whole number from 0 to 999999999: -1"
}

run_test "$@"
