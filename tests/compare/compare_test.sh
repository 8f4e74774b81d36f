#!/bin/sh
# One test of primesplit-compare, named by $1. CTest sets COMPARE (the tool),
# PRIMESPLIT (the reference beside it), STUDENTS (the directory of the
# student_<bug> programs), WORK_DIR, PYTHON3 and SOURCE_DIR.
# shellcheck disable=SC2015 # "A && B || fail" fails when either check does.
set -eu

test_name=$1
scratch=$WORK_DIR/$test_name
rm -rf "$scratch"
mkdir -p "$scratch/cwd" "$scratch/tmp"
cd "$scratch/cwd"
export TMPDIR="$scratch/tmp"
# shellcheck source=tests/shell_checks.sh
. "$SOURCE_DIR/../shell_checks.sh"

# Milliseconds of the wall clock; macOS's date has no %N.
if [ "$(date +%N)" != N ]; then
  now_ms() { echo $(($(date +%s%N) / 1000000)); }
else
  now_ms() { "$PYTHON3" -c 'import time; print(int(time.time() * 1000))'; }
fi

# Runs the tool with stdout and stderr in $scratch/out and $scratch/err and
# its exit status in $status.
compare() {
  set +e
  "$COMPARE" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null
  status=$?
  set -e
}

expect_last_line() {
  [ "$(tail -n 1 "$scratch/out")" = "$1" ] || fail "the last line is not: $1"
}

expect_no_files() {
  [ -z "$(ls -A "$scratch/cwd")" ] && [ -z "$(ls -A "$scratch/tmp")" ] ||
    fail "files were left behind: $(ls -A "$scratch/cwd" "$scratch/tmp")"
}

student() {
  printf '%s/student_%s' "$STUDENTS" "$1"
}

fixed_count=25

# Each student program is caught on the first check that shows its bug,
# the failure is named as a student would name it, and that check's input
# is saved under its name.
test_catches() {
  while IFS='#' read -r bug check kind shows input; do
    rm -f primesplit-compare-*.txt
    compare -t 2 "$(student "$bug")" 0
    expect_status 1
    expect_in out "FAIL $check: $kind"
    expect_in out "$shows"
    [ "$(grep -c '^FAIL' "$scratch/out")" -eq 1 ] || fail "$bug: more than one failure shown"
    expect_in out "input saved to primesplit-compare-$check.txt"
    # shellcheck disable=SC2059 # the table's input is a printf format.
    printf "$input" >"$scratch/input"
    cmp -s "$scratch/input" "primesplit-compare-$check.txt" || fail "$bug: saved input differs"
  done <<'EOF2'
trailing_space#trailing-space#should have rejected this input#rule: a line may hold only the digits 0 to 9; column 3 is a space#12 \n0\n
leading_zeros#leading-zeros-01#wrong output#expected (primesplit): "Prvociselny rozklad cisla 01 je:"#01\n0\n
one_empty_line#one#wrong output#yours:                 ""#1\n0\n
empty_line_ends#empty-line#should have rejected this input#rule: each line must hold a number; this line is empty#12\n\n0\n
crlf_output#one#Windows line endings in the output#yours:                 "Prvociselny rozklad cisla 1 je:\r"#1\n0\n
segfault#power-of-two-100-digits#crashed with segmentation fault (SIGSEGV)#build it with -fsanitize=address -g#8749002899132047697490008908470485461412677723572849745703082425639811996797503692894052708092215296\n0\n
wrong_status#101-digits#wrong exit status#exit status: expected (primesplit) 100 (invalid input), yours 1 (standard output could not be written)#10000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000\n0\n
rejects_100_digits#power-of-two-100-digits#rejected a valid input#input line 1: "8749002899132047697490008908470485461412677723572849745703082425639811996797503692894052708092215296" (100 digits)#8749002899132047697490008908470485461412677723572849745703082425639811996797503692894052708092215296\n0\n
error_on_stdout#101-digits#wrong output#yours:                 "Error: Chybny vstup!"#10000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000\n0\n
heap_overflow#power-of-two-100-digits#crashed: AddressSanitizer found a memory error#AddressSanitizer stopped it: "SUMMARY: AddressSanitizer: heap-buffer-overflow#8749002899132047697490008908470485461412677723572849745703082425639811996797503692894052708092215296\n0\n
nul_output#one#wrong output#yours:                 "Prvociselny rozklad cisla 1 je:\0"#1\n0\n
EOF2
  # With -k every check runs: the bug shows on its one check only.
  compare -k "$(student trailing_space)" 0
  expect_status 1
  expect_last_line "$((fixed_count - 1)) passed, 1 failed"
  # Without -k the rest are counted as not run.
  compare "$(student one_empty_line)" 0
  expect_last_line "0 passed, 1 failed"
  expect_in out "$((fixed_count - 1)) checks not run: the run stopped at the first failure"
}

# A correct program passes every fixed check and random round, and nothing
# is left behind.
test_correct() {
  compare "$(student correct)" 2
  expect_status 0
  expect_last_line "$((fixed_count + 12)) passed, 0 failed"
  expect_in out "slowest check: "
  expect_no_files
}

# A killed process whose parent died may stay a zombie until init reaps it.
running() {
  if [ -r "/proc/$1/stat" ]; then
    [ "$(cut -d ' ' -f 3 "/proc/$1/stat")" != Z ]
  else
    kill -0 "$1" 2>/dev/null && [ "$(ps -o stat= -p "$1" | cut -c 1)" != Z ]
  fi
}

pids_gone() {
  for file in "$1"/*; do
    [ -f "$file" ] || fail "the program wrote no process ids"
    while read -r pid; do
      ! running "$pid" || fail "process $pid is still running"
    done <"$file"
  done
}

# A program (and its child) that ignore SIGTERM are killed and reported
# within about a second of the limit; one that prints forever is stopped at
# the output cap, with the tool's memory bounded.
test_limits() {
  mkdir "$scratch/pids"
  started=$(now_ms)
  STUDENT_PID_DIR=$scratch/pids compare -t 0.5 "$(student ignores_sigterm)" 0
  tenths=$((($(now_ms) - started) / 100))
  expect_status 1
  expect_in out "FAIL one: timed out"
  expect_in out "it was still running after 0.500 s (the time limit, -t) on check one"
  expect_in out "primesplit took 0."
  [ "$tenths" -lt 20 ] || fail "the time-out took $tenths tenths of a second"
  pids_gone "$scratch/pids"
  rm primesplit-compare-one.txt
  if [ "$(uname -s)" = Linux ] && [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M -o "$scratch/peak" "$COMPARE" "$(student prints_forever)" 0 \
      >"$scratch/out" 2>"$scratch/err" && status=0 || status=$?
    peak=$(tail -n 1 "$scratch/peak")
    [ "$peak" -lt 30000 ] || fail "peak memory $peak KiB"
  else
    compare "$(student prints_forever)" 0
  fi
  expect_status 1
  expect_in out "FAIL one: printed too much"
  expect_in out "it printed more than 1048610 bytes on standard output, 1 MiB more than primesplit's 34, so it was stopped"
  # A crash leaves no core file: the program runs with a core limit of 0,
  # whatever the user's limit is.
  printf '#!/bin/sh\n[ "$(ulimit -c)" = 0 ] || exit 3\nexec "%s"\n' "$(student correct)" \
    >"$scratch/core-limit"
  chmod +x "$scratch/core-limit"
  # shellcheck disable=SC3045 # dash, bash and macOS's sh all have ulimit -c.
  ulimit -c unlimited 2>/dev/null || true
  compare "$scratch/core-limit" 0
  expect_status 0
}

# Ctrl-C or SIGTERM stops the run at once: status 128 + signal, the
# program's whole process group killed, no file left.
test_interrupt() {
  # A failed check must not leave the tool running.
  trap '[ -z "${tool:-}" ] || kill -KILL "$tool" 2>/dev/null || true' EXIT
  for signal in INT TERM; do
    rm -rf "$scratch/pids"
    mkdir "$scratch/pids"
    STUDENT_PID_DIR=$scratch/pids "$COMPARE" -t 60 "$(student ignores_sigterm)" \
      >"$scratch/out" 2>"$scratch/err" &
    tool=$!
    tries=0
    while [ -z "$(ls "$scratch/pids")" ]; do
      tries=$((tries + 1))
      [ "$tries" -lt 100 ] || fail "the program did not start"
      sleep 0.05
    done
    started=$(now_ms)
    kill -s "$signal" "$tool"
    wait "$tool" && status=0 || status=$?
    tool=
    tenths=$((($(now_ms) - started) / 100))
    [ "$signal" = INT ] && expect_status 130 || expect_status 143
    [ "$tenths" -lt 10 ] || fail "stopping took $tenths tenths of a second"
    pids_gone "$scratch/pids"
    expect_no_files
  done
  # A test set that is being written is removed again.
  "$COMPARE" --make-tests "$scratch/cwd/set" 1000 >"$scratch/out" 2>"$scratch/err" &
  tool=$!
  tries=0
  until [ "$(ls "$scratch/cwd/set" 2>/dev/null | wc -l)" -gt 30 ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 200 ] || fail "--make-tests did not get going"
    sleep 0.05
  done
  kill -s INT "$tool"
  wait "$tool" && status=0 || status=$?
  tool=
  expect_status 130
  expect_no_files
  [ "$(uname -s)" = Linux ] || return 0
  # Should the tool itself be killed, the program it runs dies with it.
  rm -rf "$scratch/pids"
  mkdir "$scratch/pids"
  STUDENT_PID_DIR=$scratch/pids "$COMPARE" -t 60 "$(student ignores_sigterm)" \
    >"$scratch/out" 2>"$scratch/err" &
  tool=$!
  tries=0
  while [ -z "$(ls "$scratch/pids")" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || fail "the program did not start"
    sleep 0.05
  done
  program=$(head -n 1 "$scratch"/pids/*)
  kill -s KILL "$tool"
  wait "$tool" || true
  tool=
  tries=0
  while running "$program" && [ "$tries" -lt 40 ]; do
    tries=$((tries + 1))
    sleep 0.05
  done
  # What the program started is left to it; the test cleans up.
  kill -s KILL -- "-$program" 2>/dev/null || true
  [ "$tries" -lt 40 ] || fail "the program outlived the tool"
}

# TAP by its grammar and JUnit with xml.etree, for a run with -k and for
# one that stops early (the rest are skipped).
test_formats() {
  for keep in -k ""; do
    # shellcheck disable=SC2086 # $keep is empty or one word.
    compare $keep --format tap "$(student trailing_space)" 1
    expect_status 1
    "$PYTHON3" "$SOURCE_DIR/check_report.py" tap "$scratch/out" $((fixed_count + 6)) \
      trailing-space "should have rejected this input" "${keep:-stops}" || fail "TAP $keep"
    # shellcheck disable=SC2086
    compare $keep --format junit "$(student trailing_space)" 1
    expect_status 1
    "$PYTHON3" "$SOURCE_DIR/check_report.py" junit "$scratch/out" $((fixed_count + 6)) \
      trailing-space "should have rejected this input" "${keep:-stops}" || fail "JUnit $keep"
    expect_in err "passed, 1 failed"
  done
  # JUnit's type= is the kind's identifier, its message= the words.
  expect_in out '<failure message="should have rejected this input" type="should_have_rejected">'
  compare --format tap "$(student correct)" 0
  expect_status 0
  "$PYTHON3" "$SOURCE_DIR/check_report.py" tap "$scratch/out" $fixed_count "" "" -k ||
    fail "TAP of a passing run"
}

# The verdict lines of TAP: "ok"/"not ok", number, name, and the kind.
verdicts() {
  grep -E '^(not )?ok |^# [a-zA-Z]' "$1" | grep -Ev '^# (time|slowest|[0-9]+ passed)' || true
}

# A frozen set holds each check in the documented files, and grading with
# it gives the verdicts of a live run, without saving copies of its inputs.
test_frozen() {
  "$COMPARE" --make-tests "$scratch/set" 1 >"$scratch/out" 2>"$scratch/err" ||
    fail "--make-tests failed"
  expect_in out "$((fixed_count + 6)) checks written to $scratch/set"
  [ -f "$scratch/set/README" ] || fail "no README"
  for file in input stdout stderr status time; do
    [ -f "$scratch/set/001-one/$file" ] || fail "001-one/$file is missing"
  done
  [ -f "$scratch/set/031-random-1-100-digits/input" ] || fail "the last check is not there"
  printf 'Prvociselny rozklad cisla 1 je:\n1\n' >"$scratch/expected"
  cmp -s "$scratch/expected" "$scratch/set/001-one/stdout" || fail "001-one/stdout"
  [ "$(cat "$scratch/set/011-101-digits/status")" = 100 ] || fail "011-101-digits/status"
  compare --tests "$scratch/set" "$(student correct)"
  expect_status 0
  expect_last_line "$((fixed_count + 6)) passed, 0 failed"

  "$COMPARE" --make-tests "$scratch/fixed" 0 >/dev/null 2>&1 || fail "--make-tests failed"
  for bug in correct trailing_space leading_zeros segfault wrong_status crlf_output; do
    compare -k --format tap "$(student "$bug")" 0
    verdicts "$scratch/out" >"$scratch/live"
    compare -k --format tap --tests "$scratch/fixed" "$(student "$bug")"
    verdicts "$scratch/out" >"$scratch/frozen"
    cmp -s "$scratch/live" "$scratch/frozen" ||
      fail "$bug: live and frozen verdicts differ: $(diff "$scratch/live" "$scratch/frozen")"
  done
  expect_in out "input: $scratch/fixed/001-one/input (no copy saved)"
  rm -f primesplit-compare-*.txt
  expect_no_files
  "$COMPARE" --make-tests "$scratch/set" >"$scratch/out" 2>"$scratch/err" && status=0 || status=$?
  expect_status 2
  expect_in err "exists and is not an empty directory"
}

# The summary names the slowest check and warns at 100 times primesplit's
# time; the reference's time comes from a frozen set, so it is fixed.
test_timing() {
  "$COMPARE" --make-tests "$scratch/set" 0 >/dev/null 2>&1 || fail "--make-tests failed"
  for check in "$scratch"/set/*/; do printf '0.001000\n' >"$check/time"; done
  compare --tests "$scratch/set" "$(student slow)"
  expect_status 0
  expect_in out "slowest check: one, yours 0.2"
  expect_in out ", primesplit 0.001 s"
  expect_in out "warning: on one your program was 2"
  expect_in out "times slower than primesplit"
  compare --tests "$scratch/set" "$(student correct)"
  if grep -q '^warning' "$scratch/out"; then fail "a correct program got a warning"; fi
}

# A full TMPDIR cannot turn a failure into agreement: outputs are kept in
# memory, and a file that cannot be written is said so. Needs a tmpfs:
# mounted as root, or in a user namespace.
test_full_disk() {
  if [ "${IN_NAMESPACE:-}" != 1 ] && ! mount -t tmpfs -o size=64k tmpfs "$scratch/tmp" 2>/dev/null
  then
    command -v unshare >/dev/null && IN_NAMESPACE=1 unshare -rm sh "$0" "$test_name" && exit 0
    echo "cannot mount a tmpfs here: skipped"
    exit 77
  fi
  [ "${IN_NAMESPACE:-}" != 1 ] || mount -t tmpfs -o size=64k tmpfs "$scratch/tmp"
  trap 'cd / && umount "$scratch/tmp"' EXIT
  dd if=/dev/zero of="$scratch/tmp/filler" bs=1k 2>/dev/null || true
  cd "$scratch/tmp"
  compare "$(student trailing_space)" 1
  expect_status 1
  expect_in out "FAIL trailing-space: should have rejected this input"
  expect_in out "the input could not be saved: cannot write $scratch/tmp/primesplit-compare-trailing-space.txt: No space left on device"
  compare "$(student correct)" 1
  expect_status 0
  compare --make-tests "$scratch/tmp/set" 1
  expect_status 2
  expect_in err "No space left on device"
  [ "$(ls -A "$scratch/tmp")" = filler ] || fail "files were left: $(ls -A "$scratch/tmp")"
}

test_usage() {
  : >not-executable
  printf '#!/no-such-interpreter\n' >bad-interpreter
  chmod +x bad-interpreter
  ln -s "$PRIMESPLIT" linked-reference
  while IFS='#' read -r arguments message; do
    # shellcheck disable=SC2086 # the table's words are split on purpose.
    compare $arguments
    expect_status 2
    [ ! -s "$scratch/out" ] || fail "$arguments: standard output is not empty"
    expect_in err "$message"
  done <<EOF2
#PROGRAM is missing
$(student correct) 1x#COUNT must be a whole number
$(student correct) 1234567890#COUNT must be a whole number
$(student correct) 1 2#too many arguments
-t 0 $(student correct)#time limit must be a positive number
-t 1.2.3 $(student correct)#time limit must be a positive number
-t nan $(student correct)#time limit must be a positive number
-x $(student correct)#unknown option -x
--format xml $(student correct)#the format must be text, tap, junit or json: xml
-i instance.txt $(student correct) 3#COUNT and -i cannot be used together
-i missing.txt $(student correct)#cannot read missing.txt
--tests missing $(student correct)#cannot read the test set missing
--make-tests set -k#--make-tests cannot be used with
no-such-program#not found in PATH
cd#a shell builtin cannot be checked
./no-such-program#not an executable file
./not-executable#not an executable file
./bad-interpreter#cannot run ./bad-interpreter: No such file or directory
$PRIMESPLIT#is primesplit itself
./linked-reference#is primesplit itself
EOF2
  # A usage error is one line and a pointer to --help, not the whole usage.
  compare --bogus "$(student correct)"
  expect_status 2
  [ "$(cat "$scratch/err")" = "primesplit-compare: unknown option --bogus
Try 'primesplit-compare --help' for more information." ] || fail "usage error: $(cat "$scratch/err")"
  compare -h
  expect_status 0
  expect_in out "Usage: primesplit-compare [-t SECONDS] [-k] [--format text|tap|junit|json] PROGRAM [COUNT]"
  expect_in out "--make-tests DIR"
  expect_in out "--version"
  compare --version
  expect_status 0
  grep -Eqx 'primesplit-compare [0-9]+(\.[0-9]+)+' "$scratch/out" || fail "--version: $(cat "$scratch/out")"
}

# The reference is the primesplit beside the tool: a copy of the tool
# alone has none, and a copy beside a student's program named primesplit
# refuses to check that program against itself.
test_reference() {
  mkdir alone beside
  cp "$COMPARE" alone/
  compare_copy=$COMPARE
  COMPARE=alone/primesplit-compare
  compare "$(student correct)" 1
  expect_status 2
  expect_in err "cannot find primesplit beside this program"
  cp "$COMPARE" beside/
  cp "$(student trailing_space)" beside/primesplit
  COMPARE=beside/primesplit-compare
  compare "$(student correct)" 0
  expect_status 2
  expect_in err "beside/primesplit is not primesplit: it does not answer -h with primesplit's help"
  # Checking that program against itself is refused in any case.
  printf '#!/bin/sh\nexec "%s" "$@"\n' "$PRIMESPLIT" >beside/primesplit
  compare beside/primesplit
  expect_status 2
  expect_in err "is primesplit itself"
  # A reference that fails is a setup error, never agreement.
  while IFS='#' read -r script message; do
    printf '#!/bin/sh\n[ "$1" != -h ] || exec "%s" -h\n%s\n' "$PRIMESPLIT" "$script" \
      >beside/primesplit
    compare "$(student correct)" 1
    expect_status 2
    expect_in err "$message"
  done <<EOF2
exit 3#primesplit itself failed on check one: it ended with status 3
kill -SEGV \$\$#primesplit itself failed on check one: it was killed by signal 11
[ "\$1" = -generate ] && exit 1; exec "$PRIMESPLIT"#primesplit -generate failed in round 1: it ended with status 1
EOF2
  COMPARE=$compare_copy
}

# A failing input is saved once under the check's name; checking it again
# with -i neither saves another copy nor passes.
test_saved_inputs() {
  compare "$(student leading_zeros)" 0
  expect_status 1
  compare "$(student leading_zeros)" 0
  expect_in out "input saved to primesplit-compare-leading-zeros-01.txt (by an earlier run)"
  compare -i primesplit-compare-leading-zeros-01.txt "$(student leading_zeros)"
  expect_status 1
  expect_in out "FAIL input: wrong output"
  expect_in out "input: primesplit-compare-leading-zeros-01.txt (no copy saved)"
  [ "$(ls)" = primesplit-compare-leading-zeros-01.txt ] || fail "files: $(ls)"
  compare -i primesplit-compare-leading-zeros-01.txt "$(student correct)"
  expect_status 0
  expect_last_line "6 passed, 0 failed"
}

"test_$test_name"
