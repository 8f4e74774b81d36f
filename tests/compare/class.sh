#!/bin/sh
# shellcheck disable=SC2086 # $grade (and the like) holds options, split on purpose.
# A class in one command: --tests DIR PROGRAM... grades each program in a
# worker of its own, -j at once, with a line per program and a total, a
# gradebook, JUnit with a suite per program, and JSON.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# One line per program in the order given, though the first (which sleeps
# through its checks) ends last; every check runs without -k; the total
# counts every program's checks.
test_one_line_per_program() {
  make_set
  compare -t 0.5 -j 3 $grade --tests "$scratch/set" "$(hostile sleeps)" "$(student correct)" \
    "$(student trailing_space)" "$(student leading_zeros)"
  expect_status 1
  cat >"$scratch/expected" <<EOF2
$(hostile sleeps): 0 passed, 3 failed, $((cases - 3)) not run (first failure: one, timed out after 1 s, having used X s of CPU: is it waiting for input?)
$(student correct): $cases passed, 0 failed
$(student trailing_space): $((cases - 1)) passed, 1 failed (first failure: trailing-space, should have rejected this input)
$(student leading_zeros): $((cases - 5)) passed, 5 failed (first failure: leading-zeros-01, wrong output)
$((cases - 3)) checks not run
$((3 * cases - 6)) passed, 9 failed
EOF2
  # The CPU time of a sleeping run is the sandbox's making, a few milliseconds.
  sed 's/having used [0-9.]* s of CPU/having used X s of CPU/' "$scratch/out" >"$scratch/lines"
  diff "$scratch/expected" "$scratch/lines" >"$scratch/diff" || fail "the lines differ: $(cat "$scratch/diff")"
}

# 0 only when every program passed every check; a program that cannot be
# run is not graded (status 2), and the others still are.
test_exit_status() {
  make_set
  : >"$scratch/not-executable"
  while IFS='#' read -r expected programs; do
    compare -j 2 $grade --tests "$scratch/set" $programs
    expect_status "$expected"
  done <<EOF2
0#$(student correct) $(student correct)
1#$(student correct) $(student trailing_space)
2#$(student correct) $scratch/not-executable no-such-program $(student trailing_space)
EOF2
  expect_in out "$(student correct): $cases passed, 0 failed"
  expect_in out "$scratch/not-executable: not graded: cannot run $scratch/not-executable: not an executable file"
  # Named as given, not as the last place PATH was searched.
  grep -q '^no-such-program: not graded: cannot run no-such-program: not found in PATH' \
    "$scratch/out" || fail "the program not in PATH is not named as given"
  expect_in out "$(student trailing_space): $((cases - 1)) passed, 1 failed"
  expect_in err "primesplit-compare: $scratch/not-executable not graded: cannot run"
}

# The gradebook, JUnit and JSON of one class agree with each other and
# with what each program did.
test_reports_parse() {
  make_set
  : >"$scratch/not-executable"
  set -- "$(student correct)" "$(student trailing_space)" "$(hostile sleeps)" \
    "$scratch/not-executable"
  for format in junit json; do
    compare -t 0.5 -j 4 --format "$format" --gradebook "$scratch/$format.csv" \
      $grade --tests "$scratch/set" "$@"
    expect_status 2
    cp "$scratch/out" "$scratch/report.$format"
    expect_in err "$((2 * cases - 1)) passed, 4 failed"
  done
  "$PYTHON3" "$SOURCE_DIR/check_class_report.py" "$scratch/json.csv" "$scratch/report.junit" \
    "$scratch/report.json" "$cases" \
    "$1#$cases#0#0##" \
    "$2#$((cases - 1))#1#0#trailing-space#should_have_rejected" \
    "$3#0#3#$((cases - 3))#one#timed_out" \
    "$4#0#0#$cases##not_graded" || fail "the reports do not agree"
}

# One program keeps its own report, but with a gradebook or JSON every
# check runs, as with -k.
test_one_program_grades_everything() {
  make_set
  for option in "--gradebook $scratch/book.csv" "--format json"; do
    compare $option $grade --tests "$scratch/set" "$(student leading_zeros)"
    expect_status 1
  done
  "$PYTHON3" - "$scratch/book.csv" "$scratch/out" "$(student leading_zeros)" "$cases" <<'EOF2'
import csv, json, sys
book, report, program, cases = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
rows = list(csv.DictReader(open(book, newline="")))
assert [(r["program"], r["passed"], r["failed"], r["not_run"]) for r in rows] == \
    [(program, str(cases - 5), "5", "0")], rows
checks = json.load(open(report))["programs"][0]["checks"]
assert [c["status"] for c in checks].count("fail") == 5, checks
assert "not run" not in [c["status"] for c in checks], checks
EOF2
}

# TAP has no place for several programs; a gradebook that cannot be
# written stops the run before any program is graded.
test_refused() {
  make_set
  compare --format tap $grade --tests "$scratch/set" "$(student correct)" "$(student correct)"
  expect_status 2
  expect_in err "--format tap takes one program; for several use junit or json"
  compare --gradebook "$scratch/no-such-dir/book.csv" $grade --tests "$scratch/set" \
    "$(hostile sleeps)" "$(student correct)"
  expect_status 2
  expect_in err "cannot write the gradebook: cannot create $scratch/no-such-dir/book.csv.partial-"
  [ ! -s "$scratch/out" ] || fail "programs were graded before the gradebook was refused"
  mkdir "$scratch/book.csv"
  compare --gradebook "$scratch/book.csv" $grade --tests "$scratch/set" "$(hostile sleeps)"
  expect_status 2
  expect_in err "cannot write the gradebook: cannot write $scratch/book.csv: not a regular file"
  [ ! -s "$scratch/out" ] || fail "a program was graded before the gradebook was refused"
  compare -j 0 $grade --tests "$scratch/set" "$(student correct)"
  expect_status 2
  expect_in err "-j must be a whole number from 1 to 1024: 0"
}

# SIGTERM to the tool alone stops every worker and what each runs, at once.
test_interrupt() {
  make_set
  trap '[ -z "${tool:-}" ] || kill -KILL "$tool" 2>/dev/null || true' EXIT
  program=$(own_copy student_ignores_sigterm)
  "$COMPARE" -t 60 -j 3 $grade --tests "$scratch/set" "$program" "$program" "$program" \
    >"$scratch/out" 2>"$scratch/err" &
  tool=$!
  wait_for_copies "$program" 3
  kill -s TERM "$tool"
  wait "$tool" && status=0 || status=$?
  tool=
  expect_status 143
  expect_in err "stopped by SIGTERM"
  none_left "$program"
  [ ! -s "$scratch/out" ] || fail "a stopped class reported: $(cat "$scratch/out")"
}

# Each worker is its program's subreaper: what one program leaves behind
# (here a process in a session of its own) ends with that program's run,
# and the others are graded as ever.
# Without the sandbox too, whose own process namespace would end it anyway.
test_contained_per_worker() {
  make_set
  program=$(own_copy hostile_escapes_group)
  for isolation in "$grade --ro-bind $scratch/programs" --no-sandbox; do
    compare -j 2 $isolation --tests "$scratch/set" "$program" "$(student correct)"
    expect_in out "$program: $cases passed, 0 failed"
    expect_in out "$(student correct): $cases passed, 0 failed"
    none_left "$program"
  done
}

# Where no sandbox can be made, a class stops before any program is
# graded, and says so once.
test_without_sandbox() {
  make_set
  PATH=/nonexistent compare --tests "$scratch/set" "$(student correct)" "$(student correct)"
  expect_status 2
  [ "$(grep -c 'apt-get install bubblewrap' "$scratch/err")" -eq 1 ] || fail "not said once"
  [ ! -s "$scratch/out" ] || fail "programs were graded: $(cat "$scratch/out")"
}

# On a terminal, standard error shows one line of progress, rewritten in
# place and cleared at the end; the report on standard output never holds
# it, nor does standard error when it is not a terminal.
test_progress_on_a_terminal() {
  script -qec true /dev/null >/dev/null 2>&1 </dev/null || {
    echo "skipped: no script(1) of util-linux to give the tool a terminal"
    exit 77
  }
  make_set
  programs="$(student correct) $(student segfault) /nonexistent"
  script -qec "\"$COMPARE\" -j 2 $grade --tests \"$scratch/set\" $programs >\"$scratch/out\"" \
    /dev/null >"$scratch/tty" </dev/null || true
  expect_in tty "graded 0 of 3 programs, 0 failing, 0 not graded"
  expect_in tty "graded 3 of 3 programs, 1 failing, 1 not graded"
  # Cleared before the tool's own last words.
  printf '\r\033[K%s' "primesplit-compare: /nonexistent not graded" >"$scratch/cleared"
  grep -qF "$(cat "$scratch/cleared")" "$scratch/tty" || fail "the line is not cleared at the end"
  expect_in out "$(student correct): $cases passed, 0 failed"
  ! grep -q 'graded [0-9]* of' "$scratch/out" || fail "the report holds the progress"
  compare -j 2 $grade --tests "$scratch/set" $programs
  expect_in out "$(student correct): $cases passed, 0 failed"
  ! grep -q 'graded [0-9]* of' "$scratch/err" || fail "progress where no terminal shows it"
}

run_test "$@"
