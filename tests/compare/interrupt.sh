#!/bin/sh
# Ctrl-C or SIGTERM stops the run at once: status 128 + signal, the
# program's whole process group killed, no file left.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# A failed check must not leave the tool running.
trap '[ -z "${tool:-}" ] || kill -KILL "$tool" 2>/dev/null || true' EXIT

# Sends SIGINT to the tool once the command $1 succeeds (fails with $2
# after 10 s), then waits for the tool and sets $status.
interrupt_when() {
  tries=0
  until "$1"; do
    tries=$((tries + 1))
    [ "$tries" -lt 200 ] || fail "$2"
    sleep 0.05
  done
  kill -s INT "$tool"
  wait "$tool" && status=0 || status=$?
  tool=
}

sets_entries_over_30() {
  [ "$(find "$scratch/cwd/set" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)" -gt 30 ]
}

first_try_running() {
  pgrep -f "sleep 5.317" >/dev/null
}

test_stops_the_program() {
  program=$(own_copy student_ignores_sigterm)
  for signal in INT TERM; do
    "$COMPARE" -t 60 "$program" >"$scratch/out" 2>"$scratch/err" &
    tool=$!
    wait_for_copies "$program" 2
    started=$(now_ms)
    kill -s "$signal" "$tool"
    wait "$tool" && status=0 || status=$?
    tool=
    tenths=$((($(now_ms) - started) / 100))
    # shellcheck disable=SC2015 # either check failing fails the test.
    [ "$signal" = INT ] && expect_status 130 || expect_status 143
    [ "$tenths" -lt 10 ] || fail "stopping took $tenths tenths of a second"
    none_left "$program"
    expect_no_files
  done
}

# A test set that is being written is removed again.
test_removes_a_set_being_written() {
  "$COMPARE" --make-tests "$scratch/cwd/set" 1000 >"$scratch/out" 2>"$scratch/err" &
  tool=$!
  interrupt_when sets_entries_over_30 "--make-tests did not get going"
  expect_status 130
  expect_no_files
}

# Should the tool itself be killed, the programs it runs die with it
# (PR_SET_PDEATHSIG, Linux only): one check at a time, and several at once,
# each in a process of the tool's own.
test_program_dies_with_the_tool() {
  if [ "$(uname -s)" != Linux ]; then
    echo "the parent-death signal is Linux's: skipped"
    exit 77
  fi
  program=$(own_copy student_ignores_sigterm)
  for jobs in 1 3; do
    "$COMPARE" -t 60 -j "$jobs" "$program" >"$scratch/out" 2>"$scratch/err" &
    tool=$!
    wait_for_copies "$program" $((2 * jobs))
    mains=$(main_copy "$program")
    [ "$(echo "$mains" | wc -w)" -eq "$jobs" ] || fail "cannot tell the $jobs main processes: $mains"
    kill -s KILL "$tool"
    wait "$tool" || true
    tool=
    for main in $mains; do
      tries=0
      while running "$main" && [ "$tries" -lt 40 ]; do
        tries=$((tries + 1))
        sleep 0.05
      done
      [ "$tries" -lt 40 ] || break
    done
    # What the program started is left to it without a sandbox; the test
    # cleans up.
    for pid in $(running_copies "$program"); do kill -s KILL "$pid" 2>/dev/null || true; done
    [ "$tries" -lt 40 ] || fail "-j $jobs: the program outlived the tool"
  done
}

# Stopped while it shrinks a failure, it leaves no file either: the input
# is saved only once the search is over. The program accepts the empty line
# of check empty-line, and sleeps on the search's first try.
test_stops_while_shrinking() {
  programs_dir
  cat >"$scratch/programs/slow-to-shrink" <<'EOF2'
#!/bin/sh
dir=$(mktemp -d /tmp/slow-to-shrink.XXXXXX)
cat >"$dir/input"
input=$(cat "$dir/input"; echo .)
rm -rf "$dir"
if [ "$input" = "$(printf '\n0\n.')" ]; then sleep 5.317; fi
if [ "$input" = "$(printf '12\n\n0\n.')" ]; then
  printf 'Prvociselny rozklad cisla 12 je:\n2^2 x 3\n'
  exit 0
fi
printf '%s' "${input%.}" | exec "${0%/*}/reference/primesplit"
EOF2
  chmod +x "$scratch/programs/slow-to-shrink"
  "$COMPARE" "$scratch/programs/slow-to-shrink" 0 >"$scratch/out" 2>"$scratch/err" &
  tool=$!
  interrupt_when first_try_running "the search did not get to its first try"
  expect_status 130
  expect_no_files
}

run_test "$@"
