#!/bin/sh
# The memory limit, -m, on all of a program's processes together, and the
# peak memory shown, which is the program's own.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# Each row: options, program, the last line or the failure expected, and
# whether it needs the memory summed while the run goes on (Linux; macOS
# compares the main process's peak after the run). The hostile programs
# hold 400 MiB, in one process or in four of 100 MiB.
test_limit() {
  printf '1\n0\n' >"$scratch/input"
  while IFS='#' read -r options program expected summed; do
    [ -z "$summed" ] || [ "$(uname -s)" = Linux ] || continue
    # shellcheck disable=SC2086 # the table's options are split on purpose.
    compare $options -i "$scratch/input" "$(hostile "$program")"
    expect_in out "$expected"
  done <<'EOF2'
#allocates#FAIL input: used more than 256 MiB of memory#
--no-sandbox#allocates#FAIL input: used more than 256 MiB of memory#
#allocates_in_children#FAIL input: used more than 256 MiB of memory#summed
--no-sandbox#allocates_in_children#FAIL input: used more than 256 MiB of memory#summed
-m 300#allocates_in_children#FAIL input: used more than 300 MiB of memory#summed
-m 500#allocates_in_children#8 passed, 0 failed#
-m 0#allocates#8 passed, 0 failed#
EOF2
  compare -m 1 "$(student correct)" 0
  expect_status 1
  expect_in out "FAIL one: used more than 1 MiB of memory"
  expect_in out "its processes together used more than 1 MiB (the memory limit, -m) on check one, so it was stopped"
}

# Memory that no process's resident figure shows counts too: files in the
# sandbox's /dev/shm and /tmp (240 MiB there beside 200 MiB of heap), a
# memfd never mapped, a child forked from a second thread; each attack
# holds 300 MiB for 0.4 s. The peak shown is what it held, not a few MB.
test_all_memory_counts() {
  printf '1\n0\n' >"$scratch/input"
  sandbox=--no-sandbox
  if have_sandbox; then sandbox=; fi
  for user in $(limit_users); do
    while IFS='#' read -r options program; do
      # The rows without options need the sandbox: /tmp is the system's otherwise.
      [ -n "$options" ] || [ -z "$sandbox" ] || continue
      # shellcheck disable=SC2086 # the table's options are split on purpose.
      compare_as "$user" $options -i "$scratch/input" "$(hostile "$program")"
      row="as $user, $options $program"
      [ "$status" -eq 1 ] || fail "$row: status $status"
      grep -Fq "FAIL input: used more than 256 MiB of memory" "$scratch/out" ||
        fail "$row: not stopped at the memory limit"
      peak=$(shown_peak)
      awk -v peak="$peak" 'BEGIN { exit !(peak >= 200) }' || fail "$row: peak memory $peak MB"
    done <<'EOF2'
#fills_dev_shm
#fills_tmp_beside_heap
#fills_memfd
#allocates_in_thread_child
--no-sandbox#fills_memfd
--no-sandbox#allocates_in_thread_child
EOF2
  done
}

# A program that exits at once shows its own small peak, not the pages of
# the tool, which holds a 3 MB input here (invalid from its first line, so
# that primesplit answers at once).
test_peak_is_the_programs_own() {
  line=1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890
  { echo x && yes "$line" | head -n 30000 && echo 0; } >"$scratch/big"
  make_probe exits-at-once 'exit 0'
  compare -i "$scratch/big" "$scratch/programs/exits-at-once"
  expect_status 1
  peak=$(shown_peak)
  [ -n "$peak" ] || fail "no peak memory shown"
  awk -v peak="$peak" 'BEGIN { exit !(peak < 10) }' || fail "peak memory $peak MB"
}

run_test "$@"
