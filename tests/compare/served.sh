#!/bin/sh
# One sandbox serves a slot's checks of a program one after another, and
# each check starts in it as in a sandbox of its own.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# bwrap as a wrapper in PATH that notes each start in $scratch/started.
count_bwrap_starts() {
  mkdir -p "$scratch/bin"
  printf '#!/bin/sh\necho started >>"%s"\nexec %s "$@"\n' "$scratch/started" \
    "$(command -v bwrap)" >"$scratch/bin/bwrap"
  : >"$scratch/started"
  # Run by root, the tool may run as nobody (limit_users), who notes too.
  chmod 755 "$scratch/bin" "$scratch/bin/bwrap"
  chmod 666 "$scratch/started"
}

# The probe starts one bwrap, and the checks one a slot: -j 1 one for all
# of them, -j 3 at most three; as root and as a user without cgroups.
test_one_bwrap_a_slot() {
  needs_sandbox
  count_bwrap_starts
  for user in $(limit_users); do
    for jobs in 1 3; do
      : >"$scratch/started"
      PATH="$scratch/bin:$PATH" compare_as "$user" -j "$jobs" "$(student correct)" 1
      expect_status 0
      checks=$(sed -n 's/^\([0-9][0-9]*\) passed.*/\1/p' "$scratch/out")
      started=$(wc -l <"$scratch/started" | tr -d ' ')
      [ "${checks:-0}" -gt 20 ] || fail "$user, -j $jobs: only ${checks:-no} checks"
      # shellcheck disable=SC2015 # either check failing fails the test.
      [ "$started" -ge 2 ] && [ "$started" -le $((1 + jobs)) ] ||
        fail "$user, -j $jobs: bwrap started $started times for $checks checks"
    done
  done
}

# What a check leaves behind is gone before the next, in the one sandbox
# that serves them all at -j 1: files in /tmp, /dev/shm and the working
# directory; a directory of files closed to all (mode 000); a SysV shared
# memory segment; a process in a session of its own that kills the checks
# after its own. Each program says what it found instead of answering,
# and fails, or is killed.
test_each_check_starts_clean() {
  needs_sandbox
  # The checks made from a saved input: several, all in one sandbox.
  printf '12\n7\n0\n' >"$scratch/input"
  for user in $(limit_users); do
    for attack in leaves_files leaves_closed_directory leaves_shared_memory haunts_later_runs; do
      compare_as "$user" -j 1 -i "$scratch/input" "$(hostile "$attack")"
      [ "$status" -eq 0 ] || fail "$user, $attack: status $status: $(grep -m 1 -e found -e signal \
        "$scratch/out" || tail -n 3 "$scratch/out")"
    done
  done
}

# Each check is held to its own CPU time, not to what the checks before it
# used in the same sandbox (which its launcher, having reaped them, counts
# as its own): eight checks of 0.1 s each pass a limit of 0.45 s, where no
# cgroup counts (as nobody) and where one does.
test_each_check_its_own_cpu_time() {
  needs_sandbox
  printf '2\n3\n0\n' >"$scratch/input"
  for user in $(limit_users); do
    compare_as "$user" -j 1 -t 0.45 --wall-time 5 -i "$scratch/input" "$(hostile works_a_while)"
    [ "$status" -eq 0 ] || fail "$user: status $status: $(grep -m 1 FAIL "$scratch/out")"
    [ "$(sed -n 's/^\([0-9][0-9]*\) passed, 0 failed$/\1/p' "$scratch/out")" -ge 6 ] ||
      fail "$user: too few checks: $(tail -n 1 "$scratch/out")"
  done
}

run_test "$@"
