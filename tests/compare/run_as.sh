#!/bin/sh
# shellcheck disable=SC2016 # the probes' conditions are the probes' own shell.
# shellcheck disable=SC2015 # "A && B || fail" fails when either check does.
# Who a program runs as and from where: run by root, as a real unprivileged
# uid from --uid-range, never as root; from a directory that uid cannot
# enter; in the sandbox wherever it lies.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

root_only() {
  [ "$(id -u)" -eq 0 ] && return 0
  echo "skipped: only root runs programs as another user"
  exit 77
}

# The ways a program is run here: in the sandbox where there is one, and
# without one; mode_options gives a mode's options.
modes() {
  if have_sandbox; then echo sandbox; fi
  echo --no-sandbox
}

mode_options() {
  [ "$1" = sandbox ] || printf -- '%s' "$1"
}

# Run by root, the program is an unprivileged uid of the default range (its
# group the same number), which cannot read a mode-600 file of root's beside
# it; --uid-range chooses the range.
test_runs_as_an_unprivileged_user() {
  root_only
  printf '1\n0\n' >"$scratch/input"
  make_probe unprivileged '[ "$(id -u)" -ge 60000 ] && [ "$(id -u)" -le 60999 ] &&
    [ "$(id -g)" = "$(id -u)" ] && [ "$(id -G)" = "$(id -g)" ] &&
    ! cat "${0%/*}/roots-secret" 2>/dev/null'
  printf 'secret\n' >"$scratch/programs/roots-secret"
  chmod 600 "$scratch/programs/roots-secret"
  make_probe one-uid '[ "$(id -u)" -eq 61000 ]'
  for mode in $(modes); do
    # shellcheck disable=SC2046 # no option, or one.
    compare $(mode_options "$mode") -i "$scratch/input" "$scratch/programs/unprivileged"
    expect_status 0
    # shellcheck disable=SC2046
    compare $(mode_options "$mode") -j 1 --uid-range 61000-61000 -i "$scratch/input" \
      "$scratch/programs/one-uid"
    expect_status 0
  done
}

# A uid that owns a process or a file is passed over, and said (a process
# that ends within a moment does not count); when no uid
# of the range is free (or none exists in the tool's user namespace),
# nothing is graded.
test_uids_in_use_are_passed_over() {
  root_only
  command -v setpriv >/dev/null || fail "setpriv is missing (util-linux)"
  printf '1\n0\n' >"$scratch/input"
  setpriv --reuid=61101 --regid=61101 --clear-groups sleep 30 &
  busy=$!
  : >"$TMPDIR/left-behind"
  chown 61102 "$TMPDIR/left-behind"
  make_probe third-uid '[ "$(id -u)" -eq 61103 ]'
  compare -j 1 --uid-range 61101-61103 -i "$scratch/input" "$scratch/programs/third-uid"
  kept=$status
  compare -j 1 --uid-range 61101-61102 -i "$scratch/input" "$scratch/programs/third-uid"
  kill "$busy"
  status=$kept
  expect_status 0
  grep -q "uid 61101 of --uid-range is not used: it owns process $busy (sleep)" \
    "$scratch/err" || fail "the busy uid is not said: $(cat "$scratch/err")"
  status=2
  expect_in err "no uid of --uid-range 61101-61102 is free (one is needed)"
  [ ! -s "$scratch/out" ] || fail "a program was graded: $(cat "$scratch/out")"
  compare -j 1 --uid-range 61102-61102 -i "$scratch/input" "$scratch/programs/third-uid"
  expect_status 2
  expect_in err "uid 61102 of --uid-range is not used: it owns $TMPDIR/left-behind"
  # A process that ends a moment after the tool starts, as the last of
  # another instance's runs may, does not keep its uid from being used.
  setpriv --reuid=61104 --regid=61104 --clear-groups sleep 0.3 &
  make_probe fourth-uid '[ "$(id -u)" -eq 61104 ]'
  compare -j 1 --uid-range 61104-61104 -i "$scratch/input" "$scratch/programs/fourth-uid"
  expect_status 0
  if grep -q "is not used" "$scratch/err"; then fail "a uid passed over: $(cat "$scratch/err")"; fi
  # A user's uid is not taken either.
  user=$(awk -F: '$3 == 65534 { print $1; exit }' /etc/passwd)
  if [ -n "$user" ]; then
    compare -j 1 --uid-range 65534-65534 -i "$scratch/input" "$scratch/programs/third-uid"
    expect_status 2
    expect_in err "uid 65534 of --uid-range is not used: it is the user $user"
  fi
  # In a user namespace that maps root alone, no uid of the range exists.
  set +e
  unshare --user --map-root-user "$COMPARE" -j 1 --uid-range 61201-61202 -i "$scratch/input" \
    "$scratch/programs/third-uid" >"$scratch/out" 2>"$scratch/err" </dev/null
  status=$?
  set -e
  expect_status 2
  expect_in err "(one is needed; 2 of those tried are not in this user namespace)"
}

# The workers of a class run each run their program as uids of their own
# (one for each check at once): no uid is both programs'.
test_a_uid_per_worker() {
  root_only
  make_set
  make_probe first 'id -u >"$0.uid.$$"'
  make_probe second 'id -u >"$0.uid.$$"'
  compare -j 2 --no-sandbox --tests "$scratch/set" "$scratch/programs/first" \
    "$scratch/programs/second"
  expect_status 0
  first=$(cat "$scratch/programs/first.uid."* | sort -u)
  second=$(cat "$scratch/programs/second.uid."* | sort -u)
  [ -n "$first" ] && [ -n "$second" ] || fail "the programs did not run"
  both=$(printf '%s\n%s\n' "$first" "$second" | sort | uniq -d)
  [ -z "$both" ] || fail "uid $both ran both programs"
  for uid in $first $second; do
    [ "$uid" -ge 60000 ] && [ "$uid" -le 60999 ] || fail "uid $uid is not of the range"
  done
}

# A program under a directory its uid cannot enter (mode 700) is graded,
# by an absolute path as by a relative one; in the sandbox even when the
# file itself is mode 700. Without one, where the uid truly cannot run it,
# one line says why and what to do.
test_from_a_private_directory() {
  printf '1\n0\n' >"$scratch/input"
  mkdir -m 700 "$scratch/private"
  # A script that runs the fixtures' primesplit, which --ro-bind shows:
  # nothing beside it is needed.
  programs_dir
  printf '#!/bin/sh\nexec "%s"\n' "$scratch/programs/reference/primesplit" \
    >"$scratch/private/solution"
  for file_mode in 755 700; do
    chmod "$file_mode" "$scratch/private/solution"
    for mode in $(modes); do
      for path in "$scratch/private/solution" ./solution; do
        cd "$scratch/private"
        # shellcheck disable=SC2046 # no option, or one.
        compare $(mode_options "$mode") --ro-bind "$scratch/programs" -i "$scratch/input" "$path"
        cd "$scratch/cwd"
        if [ "$mode" = sandbox ] || [ "$file_mode" = 755 ] || [ "$(id -u)" -ne 0 ]; then
          expect_status 0
          expect_last_line "8 passed, 0 failed"
        else
          expect_status 2
          grep -Eq "^primesplit-compare: cannot run $path as uid [0-9]+: $path is mode 700; let others run it \(chmod o\+rx\) or run this as an ordinary user$" \
            "$scratch/err" || fail "not said why: $(cat "$scratch/err")"
        fi
      done
    done
  done
  # A script whose interpreter its uid cannot reach: said, not a bare error.
  [ "$(id -u)" -eq 0 ] || return 0
  cp "$(command -v sh)" "$scratch/private/sh"
  programs_dir
  printf '#!%s\nexit 0\n' "$scratch/private/sh" >"$scratch/programs/private-interpreter"
  chmod 755 "$scratch/programs/private-interpreter"
  compare --no-sandbox -i "$scratch/input" "$scratch/programs/private-interpreter"
  expect_status 2
  grep -Eq "^primesplit-compare: cannot run $scratch/programs/private-interpreter as uid [0-9]+: Permission denied \(that uid may not run it, or its interpreter\); run this as an ordinary user$" \
    "$scratch/err" || fail "not said why: $(cat "$scratch/err")"
}

# A program directly in /tmp, /dev/shm or /, or in a directory at one of
# the sandbox's own places (/tmp/work), runs in the sandbox, which hides
# the teacher's file.
test_sandboxed_anywhere() {
  needs_sandbox
  printf '1\n0\n' >"$scratch/input"
  printf 'answers\n' >"$scratch/secret"
  made_work=
  [ -e /tmp/work ] || { mkdir /tmp/work && made_work=yes; }
  places="/tmp /dev/shm /tmp/work"
  [ "$(id -u)" -ne 0 ] || places="$places /"
  name=primesplit-compare-anywhere.$$
  trap 'for place in $places; do rm -f "${place%/}/$name"; done; [ -z "$made_work" ] || rmdir /tmp/work' EXIT
  for place in $places; do
    program=${place%/}/$name
    printf '#!/bin/sh\n[ ! -e "%s" ] || exit 3\nexec "%s"\n' "$scratch/secret" \
      "$STUDENTS/reference/primesplit" >"$program"
    chmod 755 "$program"
    compare --ro-bind "$STUDENTS" -i "$scratch/input" "$program"
    expect_status 0
    [ ! -s "$scratch/err" ] || fail "$place: $(cat "$scratch/err")"
    expect_last_line "8 passed, 0 failed"
  done
}

run_test "$@"
