#!/bin/sh
# The time limits, the task limit and the output cap stop a program, and
# what it started.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# The ways a program is run here: in the sandbox where there is one, and
# without one.
modes() {
  if have_sandbox; then echo sandbox; fi
  echo --no-sandbox
}

# Options of mode $1 for the tool.
mode_options() {
  [ "$1" = sandbox ] || printf -- '%s' "$1"
}

# A program (and its child) that ignore SIGTERM are killed and reported
# within about a second of the wall-clock limit, and asked whether they
# wait, having used no CPU time.
test_time_limit() {
  program=$(own_copy student_ignores_sigterm)
  started=$(now_ms)
  compare -t 0.5 --wall-time 0.5 "$program" 0
  tenths=$((($(now_ms) - started) / 100))
  expect_status 1
  expect_in out "FAIL one: timed out after 0.5 s, having used 0.0"
  expect_in out " s of CPU: is it waiting for input?"
  expect_in out "it was still running after 0.500 s (the wall-clock limit, --wall-time) on check one"
  expect_in out "primesplit took 0."
  # About 1 s a run (0.5 s, then 0.5 s to SIGKILL); on a busy machine a
  # starved run is run once more.
  [ "$tenths" -lt 40 ] || fail "the time-out took $tenths tenths of a second"
  none_left "$program"
}

# 2000 processes, or 2000 threads, in one run with no memory limit: stopped
# at --max-processes (64 unless given) where the tool sees the limit
# reached (a pids cgroup, the count sampled), else refused by the kernel
# (RLIMIT_NPROC in the sandbox), when the program's own words show the
# limit; nothing is left behind either way.
test_task_limit() {
  printf '1\n0\n' >"$scratch/input"
  for user in $(limit_users); do
    for mode in $(modes); do
      for storm in fork thread; do
        case $storm in fork) program=forks_2000 ;; thread) program=starts_2000_threads ;; esac
        copy=$(own_copy "hostile_$program")
        # shellcheck disable=SC2046 # no option, or one.
        compare_as "$user" $(mode_options "$mode") -m 0 -i "$scratch/input" "$copy"
        expect_task_limit "as $user, $mode, $program" 64 "$storm"
        none_left "$copy"
      done
    done
  done
  compare --max-processes 10 -m 0 -i "$scratch/input" "$copy"
  expect_task_limit "--max-processes 10" 10 thread
}

# The run of row $1 failed at the limit $2, or the program's storm of
# $3s was refused there: the program and $2 - 1 more tasks.
expect_task_limit() {
  [ "$status" -eq 1 ] || fail "$1: status $status"
  grep -Fq "started more than $2 processes or threads" "$scratch/out" ||
    grep -Fq "$3 failed after $(($2 - 1))" "$scratch/out" || fail "$1: not held at $2 tasks"
}

# Eight threads that spin 0.4 s of CPU time each fail at -t 0.5, however
# many processors the machine has: the limit is on all of a run's CPU time.
test_cpu_time_limit() {
  printf '1\n0\n' >"$scratch/input"
  for user in $(limit_users); do
    for mode in $(modes); do
      # shellcheck disable=SC2046 # no option, or one.
      compare_as "$user" $(mode_options "$mode") -t 0.5 -i "$scratch/input" \
        "$(hostile burns_cpu_in_threads)"
      [ "$status" -eq 1 ] || fail "as $user, $mode: status $status"
      grep -Fq "FAIL input: used more than 0.5 s of CPU time" "$scratch/out" ||
        fail "as $user, $mode: not stopped at the CPU-time limit"
      expect_in out "its processes together used more than 0.500 s of CPU time (the time limit, -t) on check input"
    done
  done
}

# One that prints forever is stopped at the output cap, with the tool's
# memory bounded, on every check (-k) sixteen at once too: a run's outputs
# are kept no longer than it takes to explain them.
test_output_cap() {
  if [ "$(uname -s)" = Linux ] && [ -x /usr/bin/time ]; then
    # Within 16 MiB of what grading a correct program the same way takes (a
    # sanitized build takes far more for either). A sanitized build's
    # quarantine would keep each freed output.
    for program in correct prints_forever; do
      ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0" \
        /usr/bin/time -f %M -o "$scratch/peak-$program" "$COMPARE" -k -j 16 \
        "$(student "$program")" 0 >"$scratch/out" 2>"$scratch/err" && status=0 || status=$?
    done
    baseline=$(tail -n 1 "$scratch/peak-correct")
    peak=$(tail -n 1 "$scratch/peak-prints_forever")
    [ "$peak" -lt $((baseline + 16384)) ] ||
      fail "peak memory $peak KiB, $baseline KiB for a correct program"
  else
    compare -k -j 16 "$(student prints_forever)" 0
  fi
  expect_status 1
  expect_in out "FAIL one: printed too much"
  expect_in out "it printed more than 1048610 bytes on standard output, 1 MiB more than primesplit's 34, so it was stopped"
}

# A crash leaves no core file: the program runs with a core limit of 0,
# whatever the user's limit is.
test_no_core_file() {
  # shellcheck disable=SC2016 # $(ulimit -c) is the script's own.
  make_probe core-limit '[ "$(ulimit -c)" = 0 ]'
  # shellcheck disable=SC3045 # dash, bash and macOS's sh all take -S and -H.
  ulimit -S -c "$(ulimit -H -c)"
  compare "$scratch/programs/core-limit" 0
  expect_status 0
}

run_test "$@"
