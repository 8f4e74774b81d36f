#!/bin/sh
# The sandbox around each run of a student's program: what the program can
# see and do in it, and what happens where there is none.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# A program that looks its input up in the frozen set (found in the working
# directory or in the tool's command line) passes every check without a
# sandbox, and none with one.
test_hides_the_frozen_set() {
  needs_sandbox
  "$COMPARE" --make-tests set 0 >/dev/null 2>&1 || fail "--make-tests failed"
  cheat=$(hostile looks_up_answers)
  for set in set "$scratch/cwd/set"; do
    compare --no-sandbox --tests "$set" "$cheat"
    expect_status 0
    compare --tests "$set" "$cheat"
    expect_status 1
    expect_in out "0 passed, 1 failed"
  done
}

# Each row: a name, then a shell condition that holds inside the sandbox and
# not outside it (the programs run from $scratch/programs, with primesplit
# beside them; $scratch/secret is one of the teacher's files).
test_what_the_program_sees() {
  needs_sandbox
  printf 'answers\n' >"$scratch/secret"
  printf '1\n0\n' >"$scratch/input"
  # The way to the programs when it runs through /tmp: all else there is new.
  shown=$(printf '%s' "$scratch" | sed -n 's|^/tmp/\([^/]*\).*|\1|p')
  shown=${shown:-work}
  # What the program could see of the reference's way without the sandbox.
  private=$(private_directory)
  while IFS='#' read -r name condition; do
    make_probe "$name" "$condition"
    compare -i "$scratch/input" "$scratch/programs/$name"
    expect_status 0
    compare --no-sandbox -i "$scratch/input" "$scratch/programs/$name"
    expect_status 1
    expect_in out "yours 3"
  done <<EOF
empty-working-directory#[ -z "\$(ls -A)" ] && [ "\$(pwd)" != "$scratch/cwd" ]
writable-working-directory#touch scratch-file && [ ! -e "$scratch/cwd/scratch-file" ]
teachers-files-hidden#[ ! -e "$scratch/secret" ] && [ ! -e "$scratch/cwd" ]
reference-hidden#[ ! -e "$PRIMESPLIT" ] && [ ! -e "$COMPARE" ] && [ ! -e "$private" ]
program-read-only#! touch "\$0.changed" 2>/dev/null
own-processes-only#[ "\$(ls /proc | grep -c '^[0-9]')" -lt 10 ]
no-network#[ "\$(grep -c : /proc/net/dev)" -eq 1 ]
fresh-tmp#[ -z "\$(ls -A /tmp | grep -vx -e work -e "$shown")" ]
EOF
}

# A death by a signal stays that signal, and an exit with 128 + N stays an
# exit status: bwrap alone would report both as status 128 + N.
test_signals_and_statuses() {
  needs_sandbox
  printf '1\n0\n' >"$scratch/input"
  while IFS='#' read -r name script shows; do
    make_probe "$name" "$script"
    compare -i "$scratch/input" "$scratch/programs/$name"
    expect_status 1
    expect_in out "$shows"
  done <<'EOF'
segfault#kill -SEGV $$#FAIL input: crashed with segmentation fault (SIGSEGV)
abort#kill -ABRT $$#FAIL input: crashed with
exit-139#exit 139#exit status: expected (primesplit) 0 (success), yours 139
exit-1#exit 1#exit status: expected (primesplit) 0 (success), yours 1
EOF
}

# Without bwrap in PATH a live run goes on and says so in one line; --tests
# stops with 2 and says what to install, unless --no-sandbox is given.
test_without_bwrap() {
  "$COMPARE" --make-tests set 0 >/dev/null 2>&1 || fail "--make-tests failed"
  PATH=/nonexistent compare "$(student correct)" 0
  expect_status 0
  expect_in err "running $(student correct) without a sandbox: bwrap is not installed"
  [ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "more than one line on standard error"
  PATH=/nonexistent compare --tests set "$(student correct)"
  expect_status 2
  expect_in err "apt-get install bubblewrap"
  expect_in err "--no-sandbox"
  [ ! -s "$scratch/out" ] || fail "a report was written"
  PATH=/nonexistent compare --no-sandbox --tests set "$(student correct)"
  expect_status 0
  [ ! -s "$scratch/err" ] || fail "--no-sandbox still complains: $(cat "$scratch/err")"
}

# bwrap's own failure is a set-up error, never the program's exit 1: when
# it cannot make the sandbox at all (the probe), and when it fails on a
# run after the probe worked.
test_bwrap_failing() {
  needs_sandbox
  real_bwrap=$(command -v bwrap)
  mkdir "$scratch/bin"
  "$COMPARE" --make-tests set 0 >/dev/null 2>&1 || fail "--make-tests failed"
  printf '#!/bin/sh\necho "bwrap: No permissions to create new namespace" >&2\nexit 1\n' \
    >"$scratch/bin/bwrap"
  chmod +x "$scratch/bin/bwrap"
  PATH=$scratch/bin:$PATH compare "$(student correct)" 0
  expect_status 0
  expect_in err "without a sandbox: $scratch/bin/bwrap cannot make a sandbox here: bwrap: No permissions to create new namespace"
  PATH=$scratch/bin:$PATH compare --tests set "$(student correct)"
  expect_status 2
  expect_in err "bwrap: No permissions to create new namespace"
  cat >"$scratch/bin/bwrap" <<EOF
#!/bin/sh
case " \$* " in *" --probe "*) exec "$real_bwrap" "\$@" ;; esac
echo "bwrap: Can't mount proc on /newroot/proc: Operation not permitted" >&2
exit 1
EOF
  PATH=$scratch/bin:$PATH compare "$(student correct)" 0
  expect_status 2
  expect_in err "the sandbox could not be made: bwrap: Can't mount proc"
  if grep -q '^FAIL' "$scratch/out"; then fail "bwrap's failure became a verdict"; fi
  # Where a bare sandbox can be made but not the one around this program,
  # the run stops: it never goes on without one.
  cat >"$scratch/bin/bwrap" <<EOF
#!/bin/sh
case " \$* " in *" $STUDENTS "*) ;; *) exec "$real_bwrap" "\$@" ;; esac
echo "bwrap: Can't create file at $STUDENTS: No space left on device" >&2
exit 1
EOF
  PATH=$scratch/bin:$PATH compare "$(student correct)" 0
  expect_status 2
  expect_in err "the sandbox around $(student correct) could not be made: bwrap: Can't create file at $STUDENTS"
  expect_not_in err "without a sandbox"
  [ ! -s "$scratch/out" ] || fail "a report was written"
}

# A class run probes the sandbox once, in the parent, and hands the result
# to its workers, which make their sandboxes without probing again.
test_probed_once_per_command_line() {
  needs_sandbox
  real_bwrap=$(command -v bwrap)
  mkdir "$scratch/bin"
  make_set
  # One check is enough to count the probes.
  find "$scratch/set" -mindepth 1 -maxdepth 1 -name '[0-9]*' ! -name '001-*' -exec rm -r {} +
  cat >"$scratch/bin/bwrap" <<EOF
#!/bin/sh
case " \$* " in *" --probe "*) echo probe >>"$scratch/probes" ;; esac
exec "$real_bwrap" "\$@"
EOF
  chmod +x "$scratch/bin/bwrap"
  # shellcheck disable=SC2086 # $grade holds options, split on purpose.
  PATH=$scratch/bin:$PATH compare -j 3 $grade --tests "$scratch/set" "$(student correct)" \
    "$(student correct)" "$(student correct)"
  expect_status 0
  [ "$(wc -l <"$scratch/probes")" -eq 1 ] ||
    fail "probed $(wc -l <"$scratch/probes") times for one command line"
}

# --ro-bind shows a directory to the program; with --tests, one that holds
# the frozen set, however it is named, is refused.
test_ro_bind() {
  needs_sandbox
  mkdir -p "$scratch/shared/set-parent"
  printf 'data\n' >"$scratch/shared/data"
  printf '1\n0\n' >"$scratch/input"
  make_probe reads-shared "[ \"\$(cat $scratch/shared/data)\" = data ]"
  compare -i "$scratch/input" "$scratch/programs/reads-shared"
  expect_status 1
  compare --ro-bind "$scratch/shared" -i "$scratch/input" "$scratch/programs/reads-shared"
  expect_status 0
  "$COMPARE" --make-tests "$scratch/shared/set-parent/set" 0 >/dev/null 2>&1 ||
    fail "--make-tests failed"
  for bound in "$scratch/shared" "$scratch/shared/set-parent/set" "$scratch/shared/../shared"; do
    compare --ro-bind "$bound" --tests "$scratch/shared/set-parent/set" "$(student correct)"
    expect_status 2
    expect_in err "--ro-bind $bound would show the program the test set"
  done
  compare --ro-bind "$STUDENTS" --tests "$scratch/shared/set-parent/set" "$(student correct)"
  expect_status 0
  # A mistyped directory is an error, not a system without a sandbox.
  for bound in "$scratch/no-such-dir" "$scratch/shared/data"; do
    compare --ro-bind "$bound" -i "$scratch/input" "$(student correct)"
    expect_status 2
    expect_in err "--ro-bind $bound: not a directory"
  done
}

# Where the kernel refuses the sandbox, the warning names why after bwrap's
# words: here a bwrap that meets Ubuntu's AppArmor restriction.
test_names_the_cause() {
  mkdir "$scratch/bin"
  printf '#!/bin/sh\necho "bwrap: setting up uid map: Permission denied" >&2\nexit 1\n' \
    >"$scratch/bin/bwrap"
  chmod +x "$scratch/bin/bwrap"
  PATH=$scratch/bin:$PATH compare "$(student correct)" 0
  expect_status 0
  expect_in err "cannot make a sandbox here: bwrap: setting up uid map: Permission denied; AppArmor restricts unprivileged user namespaces"
  expect_in err "sudo sysctl -w kernel.apparmor_restrict_unprivileged_userns=0"
  [ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "more than one line on standard error"
}

run_test "$@"
