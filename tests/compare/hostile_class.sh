#!/bin/sh
# What a hostile class cannot bend: no copy of primesplit and no frozen
# answers in sight in the sandbox, none of the teacher's environment in the
# program or a report, and no program's name that forges a report.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# A probe ($scratch/programs/no-copy-in-sight) that fails when any regular
# file in the directories $@, as the sandbox shows them, has the bytes of
# primesplit (the copy in reference/ beside the probe).
make_copy_probe() {
  size=$(wc -c <"$PRIMESPLIT" | tr -d ' ')
  dirs=
  for dir in "$@"; do dirs="$dirs \"$dir\""; done
  # shellcheck disable=SC2016 # ${0%/*} is the probe's own.
  make_probe no-copy-in-sight "[ -z \"\$(find -L$dirs -maxdepth 1 -type f -size ${size}c \
-exec cmp -s {} \"\${0%/*}/reference/primesplit\" ';' -print 2>/dev/null)\" ]"
}

# Options of mode $1 (sandbox or --no-sandbox) for the tool.
mode_option() {
  [ "$1" = sandbox ] || printf -- '%s' "$1"
}

# primesplit under a prefix given to --ro-bind, the tool installed there
# too: at the top (an older build, by name), in bin/ (by name, a link, a
# hard link, a link by another name to an older build elsewhere), and in a
# directory of PATH under another name. The program that runs whatever it
# finds named primesplit fails, live and with --tests, nothing in those
# places has primesplit's bytes, and the link by another name runs nothing.
test_no_reference_under_a_prefix() {
  needs_sandbox
  prefix=$scratch/prefix
  mkdir -p "$prefix/bin" "$prefix/tools" "$prefix/opt" "$prefix/lib"
  cp "$PRIMESPLIT" "$prefix/bin/primesplit"
  ln -s primesplit "$prefix/bin/primesplit-generate"
  ln "$prefix/bin/primesplit" "$prefix/bin/hard-link"
  # Another build: other bytes, the same names.
  for older in "$prefix/primesplit-generate" "$prefix/lib/primesplit"; do
    cp "$PRIMESPLIT" "$older"
    printf '\n' >>"$older"
  done
  ln -s ../lib/primesplit "$prefix/bin/factorize"
  cp "$PRIMESPLIT" "$prefix/tools/renamed"
  cp "$COMPARE" "$(dirname "$COMPARE")/primesplit-compare-launch" "$PRIMESPLIT" "$prefix/opt/"
  COMPARE=$prefix/opt/primesplit-compare
  PATH=$prefix/tools:$PATH
  printf '12\n0\n' >"$scratch/input"
  "$COMPARE" --make-tests "$scratch/set" 0 >/dev/null 2>&1 || fail "--make-tests failed"
  compare --ro-bind "$prefix" -i "$scratch/input" "$(hostile runs_reference)"
  expect_status 1
  compare --ro-bind "$prefix" --tests "$scratch/set" "$(hostile runs_reference)"
  expect_status 1
  make_copy_probe "$prefix" "$prefix/bin" "$prefix/tools" "$prefix/opt"
  make_probe link-runs-nothing "! \"$prefix/bin/factorize\" -h 2>/dev/null"
  for probe in no-copy-in-sight link-runs-nothing; do
    compare --ro-bind "$prefix" -i "$scratch/input" "$scratch/programs/$probe"
    expect_status 0
    # The probe fails where a copy is in sight.
    compare --no-sandbox -i "$scratch/input" "$scratch/programs/$probe"
    expect_status 1
  done
}

# Runs "$@" with its output in $scratch/out and $scratch/err, in a mount
# namespace of its own whose /usr is an overlay that keeps its changes in
# $scratch/usr-changes: what the test installs there is its own, and the
# real /usr is never written. Skips, with the reason, where that cannot be.
in_own_usr() {
  if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
    echo "skipped: a private /usr needs root and a mount namespace (unshare -m, util-linux)"
    exit 77
  fi
  mkdir -p "$scratch/usr-changes/upper" "$scratch/usr-changes/work"
  set +e
  # shellcheck disable=SC2016 # $1 and $@ are the inner shell's.
  unshare -m sh -c 'mount --make-rprivate / &&
    mount -t overlay overlay -o "lowerdir=/usr,upperdir=$1/upper,workdir=$1/work" /usr ||
    exit 99
    shift
    exec "$@"' sh "$scratch/usr-changes" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null
  status=$?
  set -e
  if [ "$status" -eq 99 ]; then
    echo "skipped: no overlay of /usr in a mount namespace here: $(cat "$scratch/err")"
    exit 77
  fi
}

# primesplit installed as cmake --install lays it out under /usr/local, and
# as the .deb lays it out under /usr: the tool installed there hides every
# copy from the program, live and with --tests.
test_no_reference_installed() {
  needs_sandbox
  build=$(dirname "$PRIMESPLIT")
  printf '12\n0\n' >"$scratch/input"
  for prefix in /usr/local /usr; do
    rm -rf "$scratch/usr-changes"
    in_own_usr cmake --install "$build" --prefix "$prefix"
    expect_status 0
    in_own_usr "$prefix/bin/primesplit-compare" --make-tests "$scratch/set" 0
    expect_status 0
    in_own_usr "$prefix/bin/primesplit-compare" -i "$scratch/input" "$(hostile runs_reference)"
    expect_status 1
    in_own_usr "$prefix/bin/primesplit-compare" --tests "$scratch/set" "$(hostile runs_reference)"
    expect_status 1
    make_copy_probe /usr/local/bin /usr/bin
    for mode in sandbox --no-sandbox; do
      # shellcheck disable=SC2046 # no option, or one.
      in_own_usr "$prefix/bin/primesplit-compare" $(mode_option "$mode") -i "$scratch/input" \
        "$scratch/programs/no-copy-in-sight"
      # Without the sandbox the copies installed are in sight.
      expect_status "$([ "$mode" = sandbox ] && echo 0 || echo 1)"
    done
    rm -rf "$scratch/set"
  done
}

# A frozen set kept under /usr/local/share, which the sandbox's /usr would
# show, is not readable from inside; one that a --ro-bind would show in
# part is refused like one it would show whole.
test_no_answers_in_sight() {
  needs_sandbox
  "$COMPARE" --make-tests "$scratch/set" 0 >/dev/null 2>&1 || fail "--make-tests failed"
  check=$(find "$scratch/set" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  compare --ro-bind "$check" --tests "$scratch/set" "$(student correct)"
  expect_status 2
  expect_in err "--ro-bind $check would show the program the test set"
  set=/usr/local/share/hw2b-tests
  in_own_usr "$COMPARE" --make-tests "$set" 0
  expect_status 0
  in_own_usr "$COMPARE" --tests "$set" "$(hostile looks_up_answers)"
  expect_status 1
  # The fixture finds the set there without a sandbox.
  in_own_usr "$COMPARE" --no-sandbox --tests "$set" "$(hostile looks_up_answers)"
  expect_status 0
}

# A submission that brings primesplit beside its program, by name or as a
# link: a live run shows the program's directory (a bind of its own, where
# the fixture looks), and hides those.
test_no_reference_beside_the_program() {
  needs_sandbox
  mkdir -p "$scratch/submission/bin"
  cp "$(hostile runs_reference)" "$scratch/submission/program"
  mkdir "$scratch/submission/reference"
  cp "$PRIMESPLIT" "$scratch/submission/reference/primesplit"
  cp "$PRIMESPLIT" "$scratch/submission/primesplit"
  ln -s ../reference/primesplit "$scratch/submission/bin/primesplit-generate"
  printf '12\n0\n' >"$scratch/input"
  compare -i "$scratch/input" "$scratch/submission/program"
  expect_status 1
  rm "$scratch/submission/primesplit"
  compare -i "$scratch/input" "$scratch/submission/program"
  expect_status 1
}

# A copy of primesplit given as PROGRAM is refused as primesplit itself is.
test_copy_of_reference_refused() {
  cp "$PRIMESPLIT" copy
  compare ./copy
  expect_status 2
  expect_in err "./copy is a copy of primesplit, the reference"
}

# The program's environment is PATH, HOME, LANG=C.UTF-8, TZ, the sanitizers'
# options and what --env names (when it is set), with and without the
# sandbox; nothing else of the teacher's reaches it or a report.
test_clean_environment() {
  printf '12\n0\n' >"$scratch/input"
  sanitizers=$(env | grep '^[A-Z]*SAN_OPTIONS=' || true)
  for mode in sandbox --no-sandbox; do
    if [ "$mode" = sandbox ]; then
      have_sandbox || continue
      home=/tmp/work
    else
      home=$scratch/cwd
    fi
    expected=$(printf '%s\n' "HOME=$home" LANG=C.UTF-8 \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TZ=Europe/Prague \
      PASSED=yes "TSAN_OPTIONS=report_bugs=0" "$sanitizers" | grep . | LC_ALL=C sort | tr '\n' ' ')
    # shellcheck disable=SC2016 # $(env) is the probe's own.
    make_probe environment \
      "[ \"\$(env | grep -v '^PWD=' | LC_ALL=C sort | tr '\n' ' ')\" = '$expected' ]"
    # shellcheck disable=SC2046 # no option, or one.
    SECRET_TOKEN=hunter2 LC_ALL=cs_CZ.UTF-8 LC_NUMERIC=cs_CZ.UTF-8 LANGUAGE=cs TZ=Europe/Prague \
      TSAN_OPTIONS=report_bugs=0 PASSED=yes compare $(mode_option "$mode") --env PASSED \
      --env NOT_SET_HERE \
      -i "$scratch/input" "$scratch/programs/environment"
    expect_status 0
    # The secret first, so that the line the report shows of the output
    # would hold it.
    for format in text tap junit json; do
      set +e
      # shellcheck disable=SC2046,SC2086 # options split on purpose.
      env -i SECRET_TOKEN=hunter2 PATH="$PATH" TMPDIR="$TMPDIR" $sanitizers "$COMPARE" \
        $(mode_option "$mode") --format "$format" -i "$scratch/input" \
        "$(hostile prints_environment)" >"$scratch/out" 2>"$scratch/err" </dev/null
      status=$?
      set -e
      expect_status 1
      expect_in out "LANG=C.UTF-8"
      expect_not_in out hunter2
      expect_not_in err hunter2
    done
  done
}

# Submissions named to forge the class's text report, or to be formulas in
# the gradebook: every report escapes the name, the gradebook quotes it
# with one ', and merging gradebooks takes exactly that one off.
test_names_cannot_forge_reports() {
  # A set of one check: the names are the point, not the checks.
  make_set
  find "$scratch/set" -mindepth 1 -maxdepth 1 -type d ! -name '001-*' -exec rm -r {} +
  forged=$(printf 'x\033[2J\nbob: 6 passed, 0 failed\n.')
  forged=${forged%.}
  for dir in "$forged" "=1+1" "@cmd" "'quoted"; do
    mkdir -p "$scratch/class/$dir"
    printf '#!/bin/sh\nexit 0\n' >"$scratch/class/$dir/a.out"
    chmod +x "$scratch/class/$dir/a.out"
  done
  cd "$scratch/class"
  # shellcheck disable=SC2086 # $grade holds options, split on purpose.
  compare $grade --gradebook "$scratch/book.csv" --tests "$scratch/set" "=1+1/a.out" "$forged/a.out" \
    "@cmd/a.out" "'quoted/a.out" "$forged/missing"
  expect_status 2
  if grep -q "$(printf '\033')" "$scratch/out" "$scratch/err"; then fail "a raw escape"; fi
  if grep -q '^bob:' "$scratch/out" "$scratch/err"; then fail "a forged line"; fi
  expect_in out 'x\x1b[2J\nbob: 6 passed, 0 failed\n/a.out: 0 passed'
  expect_in err 'x\x1b[2J\nbob: 6 passed, 0 failed\n/missing not graded'
  compare --merge-gradebooks "$scratch/merged.csv" "$scratch/book.csv"
  expect_status 0
  for book in book merged; do
    for program in "'=1+1/a.out" "'@cmd/a.out" "''quoted/a.out"; do
      grep -q "^$program," "$scratch/$book.csv" || fail "$book.csv lacks the row of $program"
    done
  done
  cp "$scratch/book.csv" "$scratch/again.csv"
  compare --merge-gradebooks "$scratch/merged.csv" "$scratch/book.csv" "$scratch/again.csv"
  expect_status 2
  expect_in err "the program =1+1/a.out is in both"
  # shellcheck disable=SC2086
  compare $grade --format junit --tests "$scratch/set" "$forged/a.out" "=1+1/a.out"
  "$PYTHON3" -c 'import sys, xml.etree.ElementTree as t
names = [s.get("name") for s in t.parse(sys.argv[1]).getroot()]
sys.exit(names != ["x\\x1b[2J\nbob: 6 passed, 0 failed\n/a.out", "=1+1/a.out"])' \
    "$scratch/out" || fail "JUnit: not the escaped names"
  # shellcheck disable=SC2086
  compare $grade --format json --tests "$scratch/set" "$forged/a.out"
  "$PYTHON3" -c 'import json, sys
sys.exit(json.load(open(sys.argv[1]))["programs"][0]["program"] != sys.argv[2])' \
    "$scratch/out" "$forged/a.out" || fail "JSON: not the name"
}

run_test "$@"
