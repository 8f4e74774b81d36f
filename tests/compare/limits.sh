#!/bin/sh
# The time limit and the output cap stop a program, and what it started.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# A program (and its child) that ignore SIGTERM are killed and reported
# within about a second of the limit.
test_time_limit() {
  program=$(own_copy student_ignores_sigterm)
  started=$(now_ms)
  compare -t 0.5 "$program" 0
  tenths=$((($(now_ms) - started) / 100))
  expect_status 1
  expect_in out "FAIL one: timed out"
  expect_in out "it was still running after 0.500 s (the time limit, -t) on check one"
  expect_in out "primesplit took 0."
  [ "$tenths" -lt 20 ] || fail "the time-out took $tenths tenths of a second"
  none_left "$program"
}

# One that prints forever is stopped at the output cap, with the tool's
# memory bounded, on every check (-k) sixteen at once too: a run's outputs
# are kept no longer than it takes to explain them.
test_output_cap() {
  if [ "$(uname -s)" = Linux ] && [ -x /usr/bin/time ]; then
    # A sanitized build's quarantine would keep each freed output.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0" \
      /usr/bin/time -f %M -o "$scratch/peak" "$COMPARE" -k -j 16 "$(student prints_forever)" 0 \
      >"$scratch/out" 2>"$scratch/err" && status=0 || status=$?
    peak=$(tail -n 1 "$scratch/peak")
    [ "$peak" -lt 30000 ] || fail "peak memory $peak KiB"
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
