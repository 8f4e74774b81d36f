#!/bin/sh
# One test of the install tree, of primesplit-compare or of the packages,
# named by $1. CTest sets BUILD_DIR, WORK_DIR, SOURCE_DIR, CMAKE, CPACK,
# STRIP, VERSION (the project's) and PRIMESPLIT (the built program).
# install.setup fills $WORK_DIR/prefix, which the other tests run from.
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

# A program $1 that writes what primesplit writes after $2 has changed its
# input, output or status. It runs $answers, a copy of the installed
# primesplit in answers/ beside it, which a live run's sandbox shows with
# the program's directory: the tool masks the copies in bin/ and wherever
# else it searches, not there.
answers=$scratch/answers/primesplit
make_program() {
  mkdir -p "$scratch/answers"
  cp "$bin/primesplit" "$answers"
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
./libexec
./libexec/primesplit
./libexec/primesplit/primesplit-compare-launch
./share
./share/doc
./share/doc/primesplit
./share/doc/primesplit/LICENSE
./share/man
./share/man/man1
./share/man/man1/primesplit-compare.1
./share/man/man1/primesplit-generate.1
./share/man/man1/primesplit.1'
  [ "$listing" = "$expected" ] || fail "install tree is: $listing"
  [ -f "$bin/primesplit" ] && [ ! -L "$bin/primesplit" ] && [ -x "$bin/primesplit" ] ||
    fail "bin/primesplit is not an executable file"
  [ -x "$bin/primesplit-compare" ] || fail "bin/primesplit-compare is not executable"
  # A relative link keeps the tree movable.
  [ -L "$bin/primesplit-generate" ] && [ "$(readlink "$bin/primesplit-generate")" = primesplit ] ||
    fail "bin/primesplit-generate is not a link to primesplit"
  cmp -s "$SOURCE_DIR/LICENSE" "$prefix/share/doc/primesplit/LICENSE" ||
    fail "share/doc/primesplit/LICENSE is not the project's LICENSE"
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

# The pages render without a warning (from the top of the hierarchy, where
# man resolves the generator's ".so" page), the generator's page is
# primesplit's, each header names the project's version, and the synopsis
# shows the usage line that the help text prints for each installed name.
test_install_manual() {
  cd "$prefix/share/man"
  for page in primesplit primesplit-generate primesplit-compare; do
    # -t: tables, as man makes them for a page that starts '\" t.
    run groff -t -man -ww -z "man1/$page.1"
    expect_status 0
    expect_file "$scratch/err" ''
    groff -t -man -Tascii -P-cbou "man1/$page.1" | sed 's/^ *//' >"$scratch/$page.txt"
  done
  cmp -s "$scratch/primesplit.txt" "$scratch/primesplit-generate.txt" ||
    fail "primesplit-generate(1) is not primesplit(1)"
  for page in primesplit primesplit-compare; do
    tail -n 1 "$scratch/$page.txt" | grep -q "^primesplit $VERSION " ||
      fail "$page(1) ends: $(tail -n 1 "$scratch/$page.txt"), not with primesplit $VERSION"
  done
  for name in primesplit primesplit-generate; do
    usage=$(
      PATH=$bin:$PATH
      "$name" -h 2>&1 </dev/null | sed -n '/^Usage:$/{n;p;}'
    )
    [ -n "$usage" ] || fail "$name -h shows no usage line"
    grep -Fqx -- "$usage" "$scratch/primesplit.txt" || fail "the synopsis lacks: $usage"
  done
}

# primesplit-compare names the project's version, as the packages do.
test_compare_version() {
  run "$bin/primesplit-compare" --version </dev/null
  expect_status 0
  expect_file "$scratch/out" "primesplit-compare $VERSION
"
  expect_file "$scratch/err" ''
}

# The installed tool finds the installed primesplit beside it; a copy of
# primesplit is refused as primesplit is, and a program that runs one
# agrees with it on every check. Where the system makes no sandbox, the one
# line that says so is all of standard error.
test_compare_agrees() {
  mkdir "$scratch/cwd" "$scratch/tmp"
  cp "$bin/primesplit" "$scratch/copy"
  cd "$scratch/cwd"
  run "$bin/primesplit-compare" "$scratch/copy" 1
  expect_status 2
  expect_in err "$scratch/copy is a copy of primesplit, the reference ($bin/primesplit)"
  make_program agrees "exec \"$answers\""
  TMPDIR=$scratch/tmp run "$bin/primesplit-compare" "$scratch/agrees" 1
  expect_status 0
  [ "$(tail -n 1 "$scratch/out")" = "70 passed, 0 failed" ] || fail "not the summary line"
  grep -v "^primesplit-compare: running $scratch/agrees without a sandbox: " "$scratch/err" \
    >"$scratch/err-besides-sandbox" || true
  expect_file "$scratch/err-besides-sandbox" ''
  [ -z "$(ls -A "$scratch/cwd")" ] && [ -z "$(ls -A "$scratch/tmp")" ] ||
    fail "files were left behind"
}

# A program that changes one byte of the output: the first check shows it,
# both lines are shown, and the saved input reproduces it.
test_compare_finds_difference() {
  make_program wrong "\"$answers\" | sed '1s/:\$/;/'"
  make_program agrees "exec \"$answers\""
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
  run "$bin/primesplit-compare" -i "$scratch/saved.txt" "$scratch/agrees"
  expect_status 0
}

# Each program is wrong on one kind of input only: the comparison must stop
# on that input, say what is wrong and save that very input (the file given
# with -i is not copied).
test_compare_inputs() {
  make_instance
  mkdir "$scratch/cwd"
  cd "$scratch/cwd"
  p=$answers
  while IFS='#' read -r variant option program kind shows; do
    make_program "$variant.sh" "$program"
    check=input-$variant
    [ "$variant" != instance ] || check=input
    # shellcheck disable=SC2086 # $option is empty or one word.
    run "$bin/primesplit-compare" $option -i "$scratch/instance.txt" \
      "$scratch/$variant.sh" \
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
instance#-t 1#sleep 5; exec "$p"#timed out after 2 s, having used#it was still running after 2.000 s (the wall-clock limit, --wall-time) on check input
no-final-zero##{ cat; echo 0; } | "$p"#should have rejected this input#exit status: expected (primesplit) 100 (invalid input), yours 0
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
  grep -Fqx "    exit status: expected (primesplit) 100 (invalid input), yours 1" "$scratch/out" ||
    fail "the student's status 1 is not shown by its number alone"
  expect_not_in out "differs at"
}

# The version has its section in CHANGELOG.md, the newest one first.
test_version_changelog() {
  newest=$(grep -m 1 '^## ' "$SOURCE_DIR/CHANGELOG.md")
  case $newest in
    "## $VERSION ("*) ;;
    *) fail "CHANGELOG.md's newest section is \"$newest\", not version $VERSION" ;;
  esac
}

# The Debian changelog made from CHANGELOG.md, on small changelogs: the
# converted text, which dpkg reads, or the line that cannot be converted.
test_package_debian_changelog() {
  n=0
  while IFS='|' read -r markdown expected_status expected; do
    n=$((n + 1))
    printf '%b' "$markdown" >"$scratch/$n.md"
    run sh "$SOURCE_DIR/cmake/debian-changelog.sh" "$scratch/$n.md" pkg 3 'A B <a@example.org>'
    expect_status "$expected_status"
    if [ "$expected_status" -ne 0 ]; then
      expect_in err "$scratch/$n.md:$expected"
      continue
    fi
    printf '%b' "$expected" >"$scratch/$n.expected"
    cmp -s "$scratch/$n.expected" "$scratch/out" || fail "changelog $n converts to: $(cat "$scratch/out")"
    dpkg-parsechangelog -l "$scratch/out" --all >/dev/null ||
      fail "dpkg-parsechangelog rejects changelog $n"
  done <<'EOF'
# Changes\n\nIntro text.\n\n## 2.0 (2026-12-24)\n\n- New: a\n  longer item.\n- Second.\n\n## 1.0 (2024-02-29)\n\n- First.\n|0|pkg (2.0-3) unstable; urgency=medium\n\n  * New: a\n    longer item.\n  * Second.\n\n -- A B <a@example.org>  Thu, 24 Dec 2026 12:00:00 +0000\n\npkg (1.0-3) unstable; urgency=medium\n\n  * First.\n\n -- A B <a@example.org>  Thu, 29 Feb 2024 12:00:00 +0000\n
## 1.0 (2026-12-24)\n- An item\nprose after it\n|1|3: neither an item
## 1.0\n\n- An item\n|1|1: not a heading
## 1.0 (2026-13-40)\n\n- An item\n|1|3: not a date
## 2.0 (2026-12-24)\n\n## 1.0 (2026-12-22)\n\n- An item\n|1|3: version 2.0 has no items
## 1.0 (2026-12-22)\n\n  a continuation\n|1|3: a continuation line before any item
Only prose\n|1|1: no version heading
EOF
}

# Makes the package of the cpack generator $1 (TGZ, DEB) quietly, and
# prints its path, the one file that matches the pattern $2.
make_package() {
  run "$CPACK" -G "$1" --config "$BUILD_DIR/CPackConfig.cmake" -B "$scratch/packages"
  expect_status 0
  # cpack said "CPACK_DEBIAN_PACKAGE_DEPENDS not set" when the .deb had none.
  for stream in out err; do
    expect_not_in "$stream" "not set"
    ! grep -qi warning "$scratch/$stream" || fail "cpack warns"
  done
  # shellcheck disable=SC2086 # $2 is a pattern.
  set -- "$scratch"/packages/$2
  [ $# -eq 1 ] && [ -f "$1" ] || fail "not one package: $*"
  printf '%s\n' "$1"
}

# The files and links below $1, sorted.
listing() {
  (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
}

# Whether the package's file $2 is the install tree's $1: the same bytes, the
# same link, or for a program the same bytes stripped.
packaged_as() {
  if [ -L "$prefix/$1" ]; then
    [ -L "$2" ] && [ "$(readlink "$prefix/$1")" = "$(readlink "$2")" ]
  elif [ -x "$prefix/$1" ]; then
    "$STRIP" -o "$scratch/stripped" "$prefix/$1" && cmp -s "$scratch/stripped" "$2"
  else
    cmp -s "$prefix/$1" "$2"
  fi
}

# The .tar.gz is the install tree, its programs stripped.
test_package_tgz() {
  tgz=$(make_package TGZ '*.tar.gz')
  mkdir "$scratch/tgz"
  tar -xzf "$tgz" -C "$scratch/tgz"
  root=$scratch/tgz/$(basename "$tgz" .tar.gz)
  listing "$prefix" >"$scratch/installed"
  listing "$root" >"$scratch/packaged"
  cmp -s "$scratch/installed" "$scratch/packaged" ||
    fail "the .tar.gz holds: $(cat "$scratch/packaged")"
  while read -r path; do
    packaged_as "$path" "$root/$path" || fail "$path differs in the .tar.gz"
  done <"$scratch/installed"
}

# The .deb is the install tree below /usr, its programs stripped, and
# differs from it only as Debian requires: the pages compressed, LICENSE as
# a machine-readable copyright file, the changelog made from CHANGELOG.md,
# lintian's override for the static primesplit. Its control file declares
# the computed dependencies and recommends bubblewrap.
test_package_deb() {
  deb=$(make_package DEB '*.deb')
  dpkg-deb -x "$deb" "$scratch/deb"
  usr=$scratch/deb/usr
  listing "$prefix" >"$scratch/installed"
  sed -e 's|^share/man/man1/.*\.1$|&.gz|' \
    -e 's|^share/doc/primesplit/LICENSE$|share/doc/primesplit/changelog.Debian.gz\nshare/doc/primesplit/copyright|' \
    -e '$a share/lintian/overrides/primesplit' "$scratch/installed" | LC_ALL=C sort >"$scratch/expected"
  listing "$scratch/deb" | sed 's|^usr/||' >"$scratch/packaged"
  cmp -s "$scratch/expected" "$scratch/packaged" ||
    fail "the .deb holds: $(cat "$scratch/packaged")"
  while read -r path; do
    case $path in
      share/man/man1/*)
        gzip -dc "$usr/$path.gz" >"$scratch/page" && cmp -s "$prefix/$path" "$scratch/page" ||
          fail "$path.gz is not the page compressed"
        ;;
      share/doc/primesplit/LICENSE) ;;
      *) packaged_as "$path" "$usr/$path" || fail "$path differs in the .deb" ;;
    esac
  done <"$scratch/installed"
  expect_debian_copyright "$usr/share/doc/primesplit/copyright"
  expect_debian_changelog "$deb" "$usr/share/doc/primesplit/changelog.Debian.gz"
  dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>=.*libstdc++6 (>=' ||
    fail "the .deb depends on: $(dpkg-deb -f "$deb" Depends)"
  [ "$(dpkg-deb -f "$deb" Recommends)" = bubblewrap ] || fail "the .deb does not recommend bubblewrap"
  [ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 2 ] || fail "the .deb has no extended description"
  grep -B 1 -x 'primesplit: statically-linked-binary \[usr/bin/primesplit\]' \
    "$usr/share/lintian/overrides/primesplit" | head -n 1 | grep -q '^# ' ||
    fail "the lintian override is not one line with its reason above it"
}

# The copyright file $1 is LICENSE's notice and text in copyright-format 1.0.
expect_debian_copyright() {
  license=$SOURCE_DIR/LICENSE
  sed -n 's/^Copyright (c) \(.*\)/Copyright: \1/p' "$license" >"$scratch/notice"
  [ "$(head -n 1 "$1")" = 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ] &&
    grep -Fqx -f "$scratch/notice" "$1" && grep -qx 'License: Expat' "$1" ||
    fail "copyright is not LICENSE's notice in copyright-format 1.0: $(cat "$1")"
  # Continuation lines: one space first, an empty line as " .".
  sed '1,/^License: Expat$/d' "$1" >"$scratch/body"
  ! grep -qv '^ [^ ]' "$scratch/body" || fail "copyright has a line that continues nothing"
  sed 's/^ //; s/^\.$//' "$scratch/body" >"$scratch/text"
  sed '1,/^Copyright (c)/d' "$license" | sed '1{/^$/d;}' | cmp -s - "$scratch/text" ||
    fail "copyright's licence text is not LICENSE's: $(cat "$scratch/text")"
}

# The compressed changelog $2 of the .deb $1 has every version of
# CHANGELOG.md, with the package's revision, newest first: the package's.
expect_debian_changelog() {
  version=$(dpkg-deb -f "$1" Version)
  case $version in
    "$VERSION"-[0-9]*) ;;
    *) fail "the .deb's version is $version, not $VERSION-REVISION" ;;
  esac
  gzip -dc "$2" >"$scratch/changelog"
  dpkg-parsechangelog -l "$scratch/changelog" --all --format rfc822 | sed -n 's/^Version: //p' \
    >"$scratch/versions"
  grep '^## ' "$SOURCE_DIR/CHANGELOG.md" | cut -d ' ' -f 2 | sed "s/\$/-${version##*-}/" |
    cmp -s - "$scratch/versions" || fail "changelog.Debian has the versions: $(cat "$scratch/versions")"
}

case $test_name in
  install.setup) test_install_setup ;;
  install.tree) test_install_tree ;;
  install.programs) test_install_programs ;;
  install.generator) test_install_generator ;;
  install.manual) test_install_manual ;;
  compare.version) test_compare_version ;;
  compare.agrees) test_compare_agrees ;;
  compare.finds_difference) test_compare_finds_difference ;;
  compare.inputs) test_compare_inputs ;;
  version.changelog) test_version_changelog ;;
  package.debian_changelog) test_package_debian_changelog ;;
  package.tgz) test_package_tgz ;;
  package.deb) test_package_deb ;;
  *) fail "unknown test $test_name" ;;
esac
