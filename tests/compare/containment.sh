#!/bin/sh
# What a program starts ends with its run, sandbox or not, and it cannot
# reach the tool that grades it.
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

# A program that leaves a grandchild in a session of its own on every check
# passes, and no grandchild outlives the run.
test_kills_what_escapes_the_group() {
  if [ "$(uname -s)" != Linux ]; then
    echo "skipped: only Linux lets the tool be the subreaper of what its programs start"
    exit 77
  fi
  for mode in $(modes); do
    # shellcheck disable=SC2046 # no option, or one.
    compare $(mode_options "$mode") "$(hostile escapes_group)" 0
    expect_status 0
    none_left "$(hostile escapes_group)"
  done
}

# In a PID namespace whose /proc is not its own (unshare without
# --mount-proc), a check of a program deaf to SIGTERM still ends at the time
# limit, and nothing of it is left: the tool once read another namespace's
# pids there and spun on them for ever. Root mounts a /proc of its own; an
# ordinary user's runs are contained by the launcher and the program's
# process group, without a sandbox, which bwrap cannot make there.
test_where_proc_is_not_its_own() {
  command -v unshare >/dev/null || {
    echo "skipped: no unshare (util-linux) to make a PID namespace"
    exit 77
  }
  program=$(own_copy student_ignores_sigterm)
  # Who runs the tool (itself, or an ordinary user when it is root), and how.
  rows=
  for mode in $(modes); do rows="$rows self:$mode"; done
  if [ "$(id -u)" -eq 0 ]; then
    chmod 1777 "$scratch/cwd" "$scratch/tmp"
    rows="$rows user:sandbox user:--no-sandbox"
  fi
  tool=$(reachable_tool)
  for row in $rows; do
    who=${row%%:*}
    mode=${row#*:}
    as=
    namespace="unshare --pid --fork"
    if [ "$who" = user ] || [ "$(id -u)" -ne 0 ]; then
      namespace="unshare --user --pid --fork"
      [ "$(id -u)" -ne 0 ] || as="setpriv --reuid=65534 --regid=65534 --clear-groups"
    fi
    started=$(now_ms)
    set +e
    # A leak check lists its threads in /proc/<its pid>, which there is
    # another namespace's process or none: a sanitized build, the tool's or
    # primesplit's, would end with status 1 whenever that pid is free.
    # shellcheck disable=SC2046,SC2086 # the options are split on purpose.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
      timeout -s KILL 20 $as $namespace "$tool" $(mode_options "$mode") -t 0.5 --wall-time 0.5 \
        "$program" 0 \
        >"$scratch/out" 2>"$scratch/err" </dev/null
    status=$?
    set -e
    took=$(($(now_ms) - started))
    expect_status 1
    expect_in out "timed out"
    [ "$took" -lt 10000 ] || fail "$row: the check took $took ms"
    none_left "$program"
    if [ "$who" = user ] && [ "$mode" = sandbox ]; then
      expect_in err "without a sandbox: no sandbox where /proc is another PID namespace's"
    fi
  done
}

# A program that writes a forged report over the tool's standard output
# through /proc and kills the tool gets neither: the report is the tool's.
test_report_cannot_be_forged() {
  for mode in $(modes); do
    # shellcheck disable=SC2046
    compare $(mode_options "$mode") --format junit "$(hostile forges_report)" 0
    expect_status 0
    is_the_tools_report || fail "$mode: not the tool's report"
  done
  # Run by an ordinary user, without a sandbox, the program is that user
  # too: only the tool's being not dumpable keeps /proc/PID/fd closed to it.
  [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null || return 0
  chmod 1777 "$scratch/cwd" "$scratch/tmp"
  # The report is that user's file, as a CI job's would be.
  : >"$scratch/out"
  chown 65534 "$scratch/out"
  set +e
  tool=$(reachable_tool)
  setpriv --reuid=65534 --regid=65534 --clear-groups "$tool" --no-sandbox --format junit \
    "$(hostile forges_report)" 0 >"$scratch/out" 2>"$scratch/err" </dev/null
  status=$?
  set -e
  expect_status 0
  is_the_tools_report || fail "as another user: not the tool's report"
}

# $scratch/out is the tool's JUnit report of a run that passed.
is_the_tools_report() {
  if grep -q forged "$scratch/out"; then return 1; fi
  "$PYTHON3" -c 'import sys, xml.etree.ElementTree as t
suite = t.parse(sys.argv[1]).getroot()
sys.exit(suite.tag != "testsuite" or suite.get("failures") != "0" or len(suite) < 2)' \
    "$scratch/out"
}

# Only the three pipes reach the program, not what the tool inherited nor
# the launcher's own (3 to 5, whether it serves a sandbox or not); run as
# root without a sandbox, the program is an unprivileged uid.
test_what_the_program_inherits() {
  printf '1\n0\n' >"$scratch/input"
  # shellcheck disable=SC2016 # $fd is the probe's own.
  make_probe no-inherited-descriptor \
    'for fd in 3 4 5 9; do [ ! -e /dev/fd/$fd ] || exit 3; done; [ -e /dev/fd/2 ]'
  for mode in $(modes); do
    # shellcheck disable=SC2046
    compare $(mode_options "$mode") -i "$scratch/input" "$scratch/programs/no-inherited-descriptor" 9</dev/null
    expect_status 0
  done
  [ "$(id -u)" -eq 0 ] || return 0
  # shellcheck disable=SC2016 # $(id -u) is the probe's own.
  make_probe not-root '[ "$(id -u)" -ne 0 ]'
  compare --no-sandbox -i "$scratch/input" "$scratch/programs/not-root"
  expect_status 0
}

run_test "$@"
