#!/bin/sh
# One test of the install tree, of primesplit-compare or of the packages,
# named by $1. CTest sets BUILD_DIR, WORK_DIR, SOURCE_DIR, CMAKE, CPACK and
# PRIMESPLIT (the built program). install.setup fills $WORK_DIR/prefix,
# which the other tests run from.
# shellcheck disable=SC2015 # "A && B || fail" fails when either check does.
set -eu

test_name=$1
prefix=$WORK_DIR/prefix
bin=$prefix/bin
scratch=$WORK_DIR/$test_name
rm -rf "$scratch"
mkdir -p "$scratch"

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  for stream in out err; do
    [ -f "$scratch/$stream" ] || continue
    printf -- '--- captured std%s:\n' "$stream" >&2
    cat "$scratch/$stream" >&2
  done
  exit 1
}

# Runs a command with stdout and stderr captured in $scratch/out and
# $scratch/err, and its exit status in $status.
run() {
  set +e
  "$@" >"$scratch/out" 2>"$scratch/err"
  status=$?
  set -e
}

expect_status() {
  [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

expect_in() {
  grep -Fq -- "$2" "$scratch/$1" || fail "std$1 lacks: $2"
}

expect_not_in() {
  if grep -Fq -- "$2" "$scratch/$1"; then fail "std$1 has: $2"; fi
}

expect_file() {
  printf '%s' "$2" >"$scratch/expected"
  cmp -s "$scratch/expected" "$1" || fail "$1 is not as expected"
}

# A program that writes what primesplit writes after $1 has changed its
# input, output or status.
make_program() {
  printf '#!/bin/sh\n%s\n' "$2" >"$scratch/$1"
  chmod +x "$scratch/$1"
}

# A small instance; its inputs exercise every variant that the comparison
# makes, and they are solved in a moment.
make_instance() {
  printf '12\n1000003\n2000006\n0\n' >"$scratch/instance.txt"
}

# The numbers of make_instance's last line lengthened to $1 digits.
lengthened() {
  printf '2000006%.0s' 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 | cut -c "1-$1"
}

test_install_setup() {
  rm -rf "$prefix"
  run "$CMAKE" --install "$BUILD_DIR" --prefix "$prefix"
  expect_status 0
}

test_install_tree() {
  listing=$(cd "$prefix" && find . | LC_ALL=C sort)
  expected='.
./bin
./bin/primesplit
./bin/primesplit-compare
./bin/primesplit-generate
./share
./share/man
./share/man/man1
./share/man/man1/primesplit-compare.1
./share/man/man1/primesplit.1'
  [ "$listing" = "$expected" ] || fail "install tree is: $listing"
  [ -f "$bin/primesplit" ] && [ ! -L "$bin/primesplit" ] && [ -x "$bin/primesplit" ] ||
    fail "bin/primesplit is not an executable file"
  [ -x "$bin/primesplit-compare" ] || fail "bin/primesplit-compare is not executable"
  # A relative link keeps the tree movable.
  [ -L "$bin/primesplit-generate" ] && [ "$(readlink "$bin/primesplit-generate")" = primesplit ] ||
    fail "bin/primesplit-generate is not a link to primesplit"
}

test_install_programs() {
  run "$bin/primesplit" -h </dev/null
  expect_status 0
  expect_file "$scratch/out" ''
  expect_in err "$bin/primesplit [-generate] [-h]"
  printf '12\n0\n' >"$scratch/input"
  run "$bin/primesplit" <"$scratch/input"
  expect_status 0
  expect_file "$scratch/out" 'Prvociselny rozklad cisla 12 je:
2^2 x 3
'
}

test_install_generator() {
  run "$bin/primesplit-generate" </dev/null
  expect_status 0
  expect_in err "Generate a random instance for HW2b"
  [ "$(tail -n 1 "$scratch/out")" = 0 ] || fail "the instance does not end with 0"
  cp "$scratch/out" "$scratch/instance.txt"
  run "$bin/primesplit" <"$scratch/instance.txt"
  expect_status 0
  expect_file "$scratch/err" ''
}

# The pages render without a warning, and the synopsis shows the usage line
# that the help text prints for each installed name.
test_install_manual() {
  man1=$prefix/share/man/man1
  for page in primesplit primesplit-compare; do
    run groff -man -ww -z "$man1/$page.1"
    expect_status 0
    expect_file "$scratch/err" ''
  done
  groff -man -Tascii -P-cbou "$man1/primesplit.1" | sed 's/^ *//' >"$scratch/page"
  for name in primesplit primesplit-generate; do
    usage=$(
      PATH=$bin:$PATH
      "$name" -h 2>&1 </dev/null | sed -n '/^Usage:$/{n;p;}'
    )
    [ -n "$usage" ] || fail "$name -h shows no usage line"
    grep -Fqx -- "$usage" "$scratch/page" || fail "the synopsis lacks: $usage"
  done
}

test_compare_agrees() {
  mkdir "$scratch/cwd" "$scratch/tmp"
  cd "$scratch/cwd"
  TMPDIR=$scratch/tmp run "$bin/primesplit-compare" "$bin/primesplit" 1
  expect_status 0
  [ "$(wc -l <"$scratch/out")" -eq 1 ] || fail "more than one summary line"
  expect_in out "agrees with $bin/primesplit on 6 inputs made from 1 random instance"
  expect_in err "......1"
  [ -z "$(ls -A "$scratch/cwd")" ] && [ -z "$(ls -A "$scratch/tmp")" ] ||
    fail "files were left behind"
}

# A program that changes one byte of the output: the first input shows it,
# the diff shows both lines, and the saved instance reproduces it.
test_compare_finds_difference() {
  make_program wrong "\"$bin/primesplit\" | sed '1s/:\$/;/'"
  mkdir "$scratch/cwd"
  cd "$scratch/cwd"
  run "$bin/primesplit-compare" "$scratch/wrong" 1
  expect_status 1
  expect_in out "$scratch/wrong differs from $bin/primesplit in round 1 on input instance"
  saved=$(sed -n 's/^input saved to //p' "$scratch/out")
  case $saved in
    primesplit-compare-*-instance.txt) ;;
    *) fail "saved as '$saved'" ;;
  esac
  [ "$(tail -n 1 "$saved")" = 0 ] || fail "the saved instance does not end with 0"
  first=$(head -n 1 "$saved")
  expect_in out "-Prvociselny rozklad cisla $first je:"
  expect_in out "+Prvociselny rozklad cisla $first je;"
  expect_not_in out "exit status differs"
  mv "$saved" "$scratch/saved.txt"
  run "$bin/primesplit-compare" -i "$scratch/saved.txt" "$scratch/wrong"
  expect_status 1
  run "$bin/primesplit-compare" -i "$scratch/saved.txt" "$bin/primesplit"
  expect_status 0
}

# Each program is wrong on one kind of input only: the comparison must stop
# on that input, say what differed and save that very input.
test_compare_inputs() {
  make_instance
  mkdir "$scratch/cwd"
  cd "$scratch/cwd"
  p=$bin/primesplit
  while IFS='#' read -r variant option program shows; do
    make_program "$variant.sh" "$program"
    # shellcheck disable=SC2086 # $option is empty or one word.
    run "$bin/primesplit-compare" $option -i "$scratch/instance.txt" "$scratch/$variant.sh" \
      </dev/null
    expect_status 1
    expect_in out "on input $variant"
    expect_in out "$shows"
    set -- primesplit-compare-*-"$variant".txt
    [ -f "$1" ] || fail "$variant: no saved input"
    case $variant in
      instance) expected=$(cat "$scratch/instance.txt") ;;
      no-final-zero) expected=$(printf '12\n1000003\n2000006') ;;
      stray-letter) expected=$(printf '1a2\n1000003\n2000006\n0') ;;
      crlf) expected=$(printf '12\n1000003\n2000006\r\n0') ;;
      *-digits) expected=$(printf '12\n1000003\n%s\n0' "$(lengthened "${variant%-digits}")") ;;
    esac
    expect_file "$1" "$expected
"
    rm "$1"
  done <<EOF
instance#-t 1#sleep 5; exec "$p"#time-out: $scratch/instance.sh ran longer than 1 s
no-final-zero##{ cat; echo 0; } | "$p"#exit status differs: primesplit 100, $scratch/no-final-zero.sh 0
stray-letter##tr -d a | "$p"#+Prvociselny rozklad cisla 12 je:
crlf##tr -d '\r' | "$p"#+Prvociselny rozklad cisla 2000006 je:
101-digits##cut -c 1-100 | "$p"#-Error: Chybny vstup!
100-digits##sed 's/^\([0-9]\{99\}\)[0-9]$/\1/' | "$p"#+Prvociselny rozklad cisla $(lengthened 99) je:
EOF
  # Standard error and the exit status are compared on their own too.
  make_program quiet "exec \"$p\" 2>/dev/null"
  make_program status "\"$p\"; status=\$?; [ \$status -ne 100 ] || status=1; exit \$status"
  run "$bin/primesplit-compare" -i "$scratch/instance.txt" "$scratch/quiet"
  expect_status 1
  expect_in out "+++ $scratch/quiet (standard error)"
  expect_not_in out "(standard output)"
  expect_not_in out "exit status differs"
  run "$bin/primesplit-compare" -i "$scratch/instance.txt" "$scratch/status"
  expect_status 1
  expect_in out "exit status differs: primesplit 100, $scratch/status 1"
  expect_not_in out "+++"
}

# Run from a source tree, the script takes the program of the default build.
test_compare_source_tree() {
  make_instance
  mkdir -p "$scratch/tree/src" "$scratch/tree/build/release"
  cp "$SOURCE_DIR/src/primesplit-compare" "$scratch/tree/src/"
  ln -s "$PRIMESPLIT" "$scratch/tree/build/release/primesplit"
  run "$scratch/tree/src/primesplit-compare" -i "$scratch/instance.txt" "$PRIMESPLIT"
  expect_status 0
  expect_in out "agrees with $scratch/tree/src/../build/release/primesplit on 6 inputs"
  mkdir "$scratch/alone"
  cp "$SOURCE_DIR/src/primesplit-compare" "$scratch/alone/"
  run "$scratch/alone/primesplit-compare" "$PRIMESPLIT" 1
  expect_status 2
  expect_in err "cannot find primesplit"
}

test_compare_usage() {
  make_instance
  cd "$scratch"
  while IFS='#' read -r arguments message; do
    # shellcheck disable=SC2086 # the table's words are split on purpose.
    run "$bin/primesplit-compare" $arguments </dev/null
    expect_status 2
    expect_file "$scratch/out" ''
    expect_in err "$message"
  done <<EOF
#PROGRAM is missing
$bin/primesplit 0#COUNT must be a whole number
$bin/primesplit 1x#COUNT must be a whole number
$bin/primesplit 1234567890#COUNT must be a whole number
$bin/primesplit 1 2#too many arguments
-t 0 $bin/primesplit#time limit must be a positive number
-t 1.2.3 $bin/primesplit#time limit must be a positive number
-x $bin/primesplit#Usage: primesplit-compare
-i instance.txt $bin/primesplit 3#COUNT and -i cannot be used together
-i missing.txt $bin/primesplit#cannot read missing.txt
no-such-program#not found in PATH
./no-such-program#not an executable file
EOF
  run "$bin/primesplit-compare" -h
  expect_status 0
  expect_in out "Usage: primesplit-compare [-t SECONDS] PROGRAM [COUNT]"
}

# Every file and link of the install tree is in both packages, with the
# same size, and nothing else is.
test_package_contents() {
  run "$CPACK" --config "$BUILD_DIR/CPackConfig.cmake" -B "$scratch/packages"
  expect_status 0
  (cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$scratch/installed"
  set -- "$scratch"/packages/*.deb
  [ $# -eq 1 ] && [ -f "$1" ] || fail "not one .deb: $*"
  dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' | LC_ALL=C sort \
    >"$scratch/deb"
  cmp -s "$scratch/installed" "$scratch/deb" ||
    fail "the .deb holds: $(cat "$scratch/deb"), installed: $(cat "$scratch/installed")"
  dpkg-deb -c "$1" | awk '$1 !~ /^[dl]/ { sub(/^\.\/usr\//, "", $6); print $6, $3 }' |
    while read -r path size; do
      [ "$(wc -c <"$prefix/$path")" -eq "$size" ] || fail "$path differs in size in the .deb"
    done
  dpkg-deb -c "$1" | grep -q '^l.* \./usr/bin/primesplit-generate -> primesplit$' ||
    fail "the .deb lacks the link bin/primesplit-generate -> primesplit"
  set -- "$scratch"/packages/*.tar.gz
  [ $# -eq 1 ] && [ -f "$1" ] || fail "not one .tar.gz: $*"
  tar -tzf "$1" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort >"$scratch/tgz"
  cmp -s "$scratch/installed" "$scratch/tgz" || fail "the .tar.gz holds: $(cat "$scratch/tgz")"
}

case $test_name in
  install.setup) test_install_setup ;;
  install.tree) test_install_tree ;;
  install.programs) test_install_programs ;;
  install.generator) test_install_generator ;;
  install.manual) test_install_manual ;;
  compare.agrees) test_compare_agrees ;;
  compare.finds_difference) test_compare_finds_difference ;;
  compare.inputs) test_compare_inputs ;;
  compare.source_tree) test_compare_source_tree ;;
  compare.usage) test_compare_usage ;;
  package.contents) test_package_contents ;;
  *) fail "unknown test $test_name" ;;
esac
