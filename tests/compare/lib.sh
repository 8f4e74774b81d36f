# The helpers of the primesplit-compare tests, sourced by each topic script
# (tests/compare/<topic>.sh). A topic script defines its tests as functions
# "test_<name>() {" at the start of a line, from which CMake makes one CTest
# test each, compare.<topic>.<name>, and ends with: run_test "$@".
# CTest sets COMPARE (the tool), PRIMESPLIT (the reference beside it),
# STUDENTS (the directory of the student_<bug> programs), WORK_DIR, PYTHON3
# and SOURCE_DIR (this directory).
# shellcheck shell=sh
# shellcheck disable=SC2015 # "A && B || fail" fails when either check does.
set -eu

# shellcheck source=tests/shell_checks.sh
. "$SOURCE_DIR/../shell_checks.sh"

# Runs test_$1 of the calling script in a fresh scratch directory of its
# own, from its empty cwd/, with TMPDIR its empty tmp/.
run_test() {
  [ $# -eq 1 ] || {
    echo "usage: sh $0 TEST (one of its test_ functions, without test_)" >&2
    exit 2
  }
  test_name=$1
  topic=$(basename "$0" .sh)
  command -v "test_$test_name" >/dev/null || fail "$0 has no function test_$test_name"
  work_where_programs_reach
  scratch=$WORK_DIR/$topic.$test_name
  rm -rf "$scratch"
  mkdir -p "$scratch/cwd" "$scratch/tmp"
  cd "$scratch/cwd"
  export TMPDIR="$scratch/tmp"
  "test_$test_name"
}

# Run by root, the tool runs programs as an unprivileged uid, which cannot
# enter a tree under a private directory (/root, mktemp -d). Without a
# sandbox the tool still starts a program there, but the program cannot
# start what lies beside it (the fixtures run primesplit, or read their
# set, by path): the scratch directories and a copy of the fixtures then go
# under /tmp, where any user reaches them. The tests of the private
# directory itself make one of their own.
work_where_programs_reach() {
  [ "$(id -u)" = 0 ] && [ "$(uname -s)" = Linux ] || return 0
  setpriv --reuid=60000 --regid=60000 --clear-groups test -x "$STUDENTS/student_correct" &&
    return 0
  base=/tmp/primesplit-compare-tests.$(printf '%s' "$WORK_DIR" | cksum | cut -d ' ' -f 1)
  mkdir -p "$base"
  [ -O "$base" ] && [ ! -L "$base" ] || {
    echo "$base is not root's own directory" >&2
    exit 1
  }
  chmod 755 "$base"
  WORK_DIR=$base/work
  # One copy for each build of the fixtures, made whole before it is used.
  # shellcheck disable=SC2012 # the listing only tells one build from another.
  copy=$base/students.$(ls -l --full-time "$STUDENTS" | cksum | cut -d ' ' -f 1)
  if [ ! -d "$copy" ]; then
    cp -R "$STUDENTS" "$copy.$$"
    mv -T "$copy.$$" "$copy" 2>/dev/null || rm -rf "$copy.$$"
  fi
  STUDENTS=$copy
  private_tree=yes
}

# The directory nearest the reference that an unprivileged uid can see but
# not enter (/root, the mktemp -d directory), where the tree is under one;
# else the reference itself.
private_directory() {
  found=$PRIMESPLIT
  [ -n "${private_tree:-}" ] || {
    echo "$found"
    return
  }
  while ! setpriv --reuid=60000 --regid=60000 --clear-groups test -e "$found"; do
    found=$(dirname "$found")
  done
  echo "$found"
}

# The path of primesplit-compare in a copy beside primesplit and its
# launcher that any user can run, where the tree is private.
reachable_tool() {
  [ -n "${private_tree:-}" ] || {
    echo "$COMPARE"
    return
  }
  if [ ! -d "$scratch/tool" ]; then
    mkdir -p "$scratch/tool"
    cp "$COMPARE" "$PRIMESPLIT" "$(dirname "$COMPARE")/primesplit-compare-launch" "$scratch/tool"
  fi
  echo "$scratch/tool/$(basename "$COMPARE")"
}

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

# The checks of a frozen set DIR: its NNN-name directories.
checks_in() {
  find "$1" -mindepth 1 -maxdepth 1 -type d -name '[0-9][0-9][0-9]-*' | wc -l | tr -d ' '
}

# Sets fixed (the number of fixed checks) and per_round (the checks of one
# random round) from the frozen sets that the tool writes for 0 and 1
# rounds, so that the tests take these numbers from the tool itself.
count_checks() {
  for rounds in 0 1; do
    "$COMPARE" --make-tests "$scratch/counted-$rounds" "$rounds" >/dev/null 2>&1 ||
      fail "--make-tests with $rounds rounds failed"
  done
  fixed=$(checks_in "$scratch/counted-0")
  per_round=$(($(checks_in "$scratch/counted-1") - fixed))
  [ "$fixed" -gt 0 ] && [ "$per_round" -gt 0 ] ||
    fail "cannot count the checks: $fixed fixed, $per_round a round"
}

# A killed process whose parent died may stay a zombie until init reaps it.
running() {
  if [ -r "/proc/$1/stat" ]; then
    [ "$(cut -d ' ' -f 3 "/proc/$1/stat")" != Z ]
  else
    kill -0 "$1" 2>/dev/null && [ "$(ps -o stat= -p "$1" | cut -c 1)" != Z ]
  fi
}

# Every process id that the student programs wrote into DIR has gone.
pids_gone() {
  for file in "$1"/*; do
    [ -f "$file" ] || fail "the program wrote no process ids"
    while read -r pid; do
      ! running "$pid" || fail "process $pid is still running"
    done <"$file"
  done
}

hostile() {
  printf '%s/hostile_%s' "$STUDENTS" "$1"
}

# Whether the tool can make its sandbox here: without one, a live run says
# so on standard error. The reason goes to $scratch/no-sandbox.
have_sandbox() {
  printf '1\n0\n' >"$scratch/sandbox-probe"
  "$COMPARE" -i "$scratch/sandbox-probe" "$(student correct)" >/dev/null \
    2>"$scratch/no-sandbox" </dev/null || true
  ! grep -q 'without a sandbox' "$scratch/no-sandbox"
}

# For the tests of the sandbox: skipped, with the reason, where there is none.
needs_sandbox() {
  have_sandbox && return 0
  echo "skipped: $(cat "$scratch/no-sandbox")"
  exit 77
}

# The options that let --tests run the student programs here: with the
# sandbox, their directory (they run the primesplit in reference/ beside
# them); without one, --no-sandbox, which --tests then needs.
grading_options() {
  if have_sandbox; then
    printf -- '--ro-bind %s' "$STUDENTS"
  else
    printf -- '--no-sandbox'
  fi
}

# A set of the fixed checks alone in $scratch/set, $cases, how many it
# holds, and $grade, the options that let --tests run the fixtures here.
# shellcheck disable=SC2034 # cases and grade are for the scripts that call it.
make_set() {
  "$COMPARE" --make-tests "$scratch/set" 0 >/dev/null 2>&1 || fail "--make-tests failed"
  cases=$(checks_in "$scratch/set")
  grade=$(grading_options)
}

# The process ids of the running (not zombie) processes whose first
# argument is the program $1: in the sandbox, its real path.
running_copies() {
  real=$(cd "$(dirname "$1")" && pwd -P)/$(basename "$1")
  ps -eo pid=,stat=,args= | awk -v a="$1" -v b="$real" '$2 !~ /^Z/ && ($3 == a || $3 == b) {print $1}'
}

# None of the processes of program $1 is left.
none_left() {
  left=$(running_copies "$1")
  [ -z "$left" ] || fail "processes of $1 still running: $left"
}

# $scratch/programs, with a copy of primesplit in reference/ for the programs
# there to run. Writable for anyone: run by root as another uid, a program
# may write there too.
programs_dir() {
  mkdir -p "$scratch/programs/reference"
  chmod 1777 "$scratch/programs"
  cp "$STUDENTS/reference/primesplit" "$scratch/programs/reference/primesplit"
}

# A program $1 in $scratch/programs: a shell script that tests $2 and exits
# with 3 when it does not hold, then answers as primesplit.
make_probe() {
  programs_dir
  # shellcheck disable=SC2016 # ${0%/*} is the script's own.
  printf '#!/bin/sh\n%s || exit 3\nexec "${0%%/*}/reference/primesplit"\n' "$2" >"$scratch/programs/$1"
  chmod +x "$scratch/programs/$1"
}

# The path of a copy of the fixture $1 (student_BUG or hostile_ATTACK) in
# $scratch/programs, whose processes are this test's alone.
own_copy() {
  programs_dir
  cp "$STUDENTS/$1" "$scratch/programs/$1"
  printf '%s/%s' "$scratch/programs" "$1"
}

# Waits until at least $2 processes of program $1 run.
wait_for_copies() {
  tries=0
  while [ "$(running_copies "$1" | wc -l)" -lt "$2" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || fail "the program did not start"
    sleep 0.05
  done
}

# The process of program $1 that its other processes descend from.
main_copy() {
  copies=$(running_copies "$1")
  for pid in $copies; do
    parent=$(ps -o ppid= -p "$pid" | tr -d ' ')
    case " $(echo "$copies" | tr '\n' ' ') " in *" $parent "*) ;; *) echo "$pid" ;; esac
  done
}

# The users the tool runs as in the tests of its limits: this one and, as
# root, nobody too, who has no cgroup to use: the limits are then those of
# the sandbox and of the samples from /proc.
limit_users() {
  echo self
  if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then echo nobody; fi
}

# compare, as the user $1 of limit_users.
compare_as() {
  user=$1
  shift
  if [ "$user" = self ]; then
    compare "$@"
    return
  fi
  tool=$(reachable_tool)
  set +e
  setpriv --reuid=65534 --regid=65534 --clear-groups "$tool" "$@" >"$scratch/out" \
    2>"$scratch/err" </dev/null
  status=$?
  set -e
}

# The peak memory the text report shows, in MB.
shown_peak() {
  sed -n 's/.*peak memory \([0-9.]*\) MB.*/\1/p' "$scratch/out"
}
