#!/bin/sh
# The checks of one program run at once (-j N): the report is the one that
# -j 1 gives, but for the times.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# The report without its time lines, and the status.
report_at() {
  jobs=$1
  shift
  compare -j "$jobs" "$@"
  sed -e '/^time: /d' -e '/^slowest check: /d' "$scratch/out" >"$scratch/report-$jobs"
  echo "status $status" >>"$scratch/report-$jobs"
  rm -f primesplit-compare-*.txt "$TMPDIR"/primesplit-compare-*.txt
}

same_reports() {
  cmp -s "$scratch/report-1" "$scratch/report-4" ||
    fail "$1: -j 1 and -j 4 differ: $(diff "$scratch/report-1" "$scratch/report-4")"
}

# A frozen set: the same checks in the same order, the same first failure
# and the same tally, with -k and without.
test_same_report_on_a_set() {
  grade=$(grading_options)
  "$COMPARE" --make-tests "$scratch/set" 1 >/dev/null 2>&1 || fail "--make-tests failed"
  for run in "correct" "correct -k" "segfault" "segfault -k" "uint64_up_to_20_digits -k" \
    "trailing_space" "prints_forever"; do
    bug=${run%% *}
    keep=${run#"$bug"}
    for jobs in 1 4; do
      # shellcheck disable=SC2086 # $grade and $keep hold options, split on purpose.
      report_at "$jobs" $grade $keep --tests "$scratch/set" "$(student "$bug")"
    done
    same_reports "$run"
  done
  grep -q '^[0-9]* passed, [1-9]' "$scratch/report-4" || fail "the last run found no failure"
}

# A live run on a saved input: primesplit's answers asked at once, the
# same failure shrunk to the same input.
test_same_shrunk_failure_live() {
  printf '12\n7\n18446744073709551617\n8\n99\n0\n' >"$scratch/input"
  for jobs in 1 4; do
    report_at "$jobs" -i "$scratch/input" "$(student uint64_up_to_20_digits)"
  done
  same_reports "-i"
  grep -q 'shrunk from 5 numbers to 1' "$scratch/report-4" || fail "nothing was shrunk"
}

# The time limit counts from the program's start: a sandbox slow to be
# made (here, 0.6 s of a bwrap that sleeps first, as many at once on a
# busy machine can be) is not the program's time.
test_sandbox_set_up_is_not_the_programs_time() {
  needs_sandbox
  mkdir "$scratch/slow"
  printf '#!/bin/sh\nsleep 0.6\nexec %s "$@"\n' "$(command -v bwrap)" >"$scratch/slow/bwrap"
  chmod +x "$scratch/slow/bwrap"
  printf '12\n0\n' >"$scratch/input"
  PATH="$scratch/slow:$PATH" compare -t 0.5 -j 7 -i "$scratch/input" "$(student correct)"
  expect_status 0
  expect_last_line "8 passed, 0 failed"
}

run_test "$@"
