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
# shellcheck source=tests/shell_checks.sh
. "$SOURCE_DIR/tests/shell_checks.sh"

# Runs a command with stdout and stderr captured in $scratch/out and
# $scratch/err, and its exit status in $status.
run() {
  set +e
  "$@" >"$scratch/out" 2>"$scratch/err"
  status=$?
  set -e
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

# The installed tool finds the installed primesplit beside it; a copy of
# primesplit (another file) agrees with it on every check.
test_compare_agrees() {
  mkdir "$scratch/cwd" "$scratch/tmp"
  cp "$bin/primesplit" "$scratch/copy"
  cd "$scratch/cwd"
  TMPDIR=$scratch/tmp run "$bin/primesplit-compare" "$scratch/copy" 1
  expect_status 0
  [ "$(tail -n 1 "$scratch/out")" = "31 passed, 0 failed" ] || fail "not the summary line"
  expect_file "$scratch/err" ''
  [ -z "$(ls -A "$scratch/cwd")" ] && [ -z "$(ls -A "$scratch/tmp")" ] ||
    fail "files were left behind"
}

# A program that changes one byte of the output: the first check shows it,
# both lines are shown, and the saved input reproduces it.
test_compare_finds_difference() {
  make_program wrong "\"$bin/primesplit\" | sed '1s/:\$/;/'"
  cp "$bin/primesplit" "$scratch/copy"
  mkdir "$scratch/cwd"
  cd "$scratch/cwd"
  run "$bin/primesplit-compare" "$scratch/wrong" 1
  expect_status 1
  expect_in out "FAIL one: wrong output"
  expect_in out 'expected (primesplit): "Prvociselny rozklad cisla 1 je:"'
  expect_in out 'yours:                 "Prvociselny rozklad cisla 1 je;"'
  expect_not_in out "exit status:"
  expect_in out "input saved to primesplit-compare-one.txt"
  expect_file primesplit-compare-one.txt '1
0
'
  mv primesplit-compare-one.txt "$scratch/saved.txt"
  run "$bin/primesplit-compare" -i "$scratch/saved.txt" "$scratch/wrong"
  expect_status 1
  run "$bin/primesplit-compare" -i "$scratch/saved.txt" "$scratch/copy"
  expect_status 0
}

# Each program is wrong on one kind of input only: the comparison must stop
# on that input, say what is wrong and save that very input (the file given
# with -i is not copied).
test_compare_inputs() {
  make_instance
  mkdir "$scratch/cwd"
  cd "$scratch/cwd"
  p=$bin/primesplit
  while IFS='#' read -r variant option program kind shows; do
    make_program "$variant.sh" "$program"
    check=input-$variant
    [ "$variant" != instance ] || check=input
    # shellcheck disable=SC2086 # $option is empty or one word.
    run "$bin/primesplit-compare" $option -i "$scratch/instance.txt" "$scratch/$variant.sh" \
      </dev/null
    expect_status 1
    expect_in out "FAIL $check: $kind"
    expect_in out "$shows"
    if [ "$variant" = instance ]; then
      expect_in out "input: $scratch/instance.txt (no copy saved)"
      [ -z "$(ls -A)" ] || fail "a copy of the input was saved"
      continue
    fi
    saved=primesplit-compare-$check.txt
    [ -f "$saved" ] || fail "$variant: no saved input"
    case $variant in
      no-final-zero) expected=$(printf '12\n1000003\n2000006') ;;
      stray-letter) expected=$(printf '1a2\n1000003\n2000006\n0') ;;
      crlf) expected=$(printf '12\n1000003\n2000006\r\n0') ;;
      *-digits) expected=$(printf '12\n1000003\n%s\n0' "$(lengthened "${variant%-digits}")") ;;
    esac
    expect_file "$saved" "$expected
"
    rm "$saved"
  done <<EOF
instance#-t 1#sleep 5; exec "$p"#timed out#it was still running after 1.000 s (the time limit, -t) on check input
no-final-zero##{ cat; echo 0; } | "$p"#should have rejected this input#exit status: expected (primesplit) 100 (invalid input), yours 0 (success)
stray-letter##tr -d a | "$p"#should have rejected this input#rule: a line may hold only the digits 0 to 9; column 2 is the letter 'a'
crlf##tr -d '\r' | "$p"#should have rejected this input#column 8 is a carriage return (\r): a Windows line ending
101-digits##cut -c 1-100 | "$p"#should have rejected this input#rule: a number has at most 100 digits; this one has 101
100-digits##sed 's/^\([0-9]\{99\}\)[0-9]$/\1/' | "$p"#wrong output#yours:                 "Prvociselny rozklad cisla $(lengthened 99) je:"
EOF
  # Standard error and the exit status are compared on their own too.
  make_program quiet "exec \"$p\" 2>/dev/null"
  make_program status "\"$p\"; status=\$?; [ \$status -ne 100 ] || status=1; exit \$status"
  run "$bin/primesplit-compare" -i "$scratch/instance.txt" "$scratch/quiet"
  expect_status 1
  expect_in out "FAIL input-no-final-zero: wrong error message"
  expect_in out "standard error differs at line 1, column 1:"
  expect_not_in out "standard output differs"
  expect_not_in out "exit status:"
  run "$bin/primesplit-compare" -i "$scratch/instance.txt" "$scratch/status"
  expect_status 1
  expect_in out "FAIL input-no-final-zero: wrong exit status"
  expect_in out "exit status: expected (primesplit) 100 (invalid input), yours 1 (standard output could not be written)"
  expect_not_in out "differs at"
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
  package.contents) test_package_contents ;;
  *) fail "unknown test $test_name" ;;
esac
