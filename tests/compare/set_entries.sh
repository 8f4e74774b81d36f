#!/bin/sh
# shellcheck disable=SC2086 # $grade (and the like) holds options, split on purpose.
# What a frozen set may hold: a teacher's own checks added with --add-test,
# and nothing that --tests would have to skip.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# The check is numbered after the last, holds primesplit's own answers,
# and runs last.
test_add_test() {
  make_set
  printf '12\n 7\n0\n' >"$scratch/input"
  compare --add-test "$scratch/set" space-before-7 "$scratch/input"
  expect_status 0
  number=$(printf '%03d' $((cases + 1)))
  expect_in out "check space-before-7 added to $scratch/set as $number-space-before-7"
  added=$scratch/set/$number-space-before-7
  set +e
  "$PRIMESPLIT" <"$scratch/input" >"$scratch/stdout" 2>"$scratch/stderr"
  echo $? >"$scratch/status"
  set -e
  for file in input stdout stderr status; do
    cmp -s "$scratch/$file" "$added/$file" || fail "$file is not primesplit's"
  done
  grep -Eq '^[0-9]+\.[0-9]{6}$' "$added/time" || fail "time: $(cat "$added/time")"
  compare -k --format tap $grade --tests "$scratch/set" "$(student correct)"
  expect_status 0
  expect_in out "ok $((cases + 1)) - space-before-7"
  # Numbered after the last even past a gap, as wide as the last.
  mv "$added" "$scratch/set/0100-space-before-7"
  compare --add-test "$scratch/set" again "$scratch/input"
  expect_in out "as 0101-again"
}

test_add_test_refused() {
  make_set
  printf '1\n0\n' >"$scratch/input"
  : >"$scratch/not-a-set"
  while IFS='#' read -r dir name input message; do
    compare --add-test "$dir" "$name" "$input"
    expect_status 2
    expect_in err "$message"
  done <<EOF2
$scratch/set#one#$scratch/input#$scratch/set has a check named one already: 001-one
$scratch/set#.hidden#$scratch/input#a check's name takes letters, digits
$scratch/set#a/b#$scratch/input#a check's name takes letters, digits
$scratch/set#new#$scratch/missing#cannot read $scratch/missing
$scratch/missing-set#new#$scratch/input#cannot read the test set $scratch/missing-set
EOF2
  # A name that looks like an option comes after "--".
  compare --add-test "$scratch/set" -- -x "$scratch/input"
  expect_status 2
  expect_in err "a check's name takes letters, digits, '.', '_' and '-', and starts with a letter, digit or '_': -x"
  compare --add-test "$scratch/set" new
  expect_status 2
  expect_in err "--add-test takes DIR, NAME and INPUT"
  [ "$(checks_in "$scratch/set")" -eq "$cases" ] || fail "a refused check was added"
}

# An entry that is not a check stops --tests with status 2, named, instead
# of being skipped; dot-files and README are let be.
test_stray_entries() {
  make_set
  : >"$scratch/set/.gitignore"
  mkdir "$scratch/set/.git"
  compare $grade --tests "$scratch/set" "$(student correct)"
  expect_status 0
  while IFS='#' read -r make entry; do
    cp -R "$scratch/set" "$scratch/spoilt"
    (cd "$scratch/spoilt" && sh -c "$make")
    compare $grade --tests "$scratch/spoilt" "$(student correct)"
    expect_status 2
    expect_in err "$scratch/spoilt/$entry"
    [ ! -s "$scratch/out" ] || fail "$entry: programs were graded"
    rm -r "$scratch/spoilt"
  done <<'EOF2'
: >notes.txt#notes.txt is not a check
mkdir extra#extra is not a check
: >026-file#026-file is not a check
mkdir 026-#026- is not a check
rm 002-leading-zeros-01/time#002-leading-zeros-01/time: No such file or directory
EOF2
}

run_test "$@"
