#!/bin/sh
# shellcheck disable=SC2086 # $grade (and the like) holds options, split on purpose.
# A class split into shards with GNU parallel, as the README shows for
# several machines, each shard writing its own gradebook: merged with
# --merge-gradebooks they are the gradebook of one run of the whole class.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

test_merged_shards_are_the_whole_class() {
  # moreutils has a parallel of its own, with other options.
  parallel --version 2>/dev/null | grep -q '^GNU parallel' || {
    echo "GNU parallel is not installed (Debian package parallel): skipped"
    exit 77
  }
  "$COMPARE" --make-tests "$scratch/set" 0 >/dev/null 2>&1 || fail "--make-tests failed"
  grade=$(grading_options)
  # Not in the order of their names, so that the merge has to sort.
  for bug in trailing_space correct wrong_status leading_zeros crlf_output one_empty_line; do
    student "$bug"
    echo
  done >"$scratch/class.txt"
  # shellcheck disable=SC2046 # one program a line, no spaces.
  compare -j 3 $grade --gradebook "$scratch/whole.csv" --tests "$scratch/set" $(cat "$scratch/class.txt")
  expect_status 1
  # Two shards of three programs, two jobs at once, one machine.
  parallel --will-cite -N 3 -j 2 "$COMPARE" -j 2 $grade --gradebook "$scratch/shard-{#}.csv" \
    --tests "$scratch/set" {} ">$scratch/shard-{#}.txt" <"$scratch/class.txt" || true
  if [ ! -f "$scratch/shard-1.csv" ] || [ ! -f "$scratch/shard-2.csv" ]; then
    fail "a shard wrote no gradebook"
  fi
  compare --merge-gradebooks "$scratch/merged.csv" "$scratch/shard-1.csv" "$scratch/shard-2.csv"
  expect_status 0
  [ ! -s "$scratch/out" ] || fail "--merge-gradebooks printed: $(cat "$scratch/out")"
  "$PYTHON3" - "$scratch/whole.csv" "$scratch/merged.csv" <<'EOF2' || fail "merged differs"
import csv, sys
def rows(path):
    with open(path, newline="") as file:
        return list(csv.reader(file))
whole, merged = rows(sys.argv[1]), rows(sys.argv[2])
assert whole[0] == merged[0], (whole[0], merged[0])
programs = [row[0] for row in merged[1:]]
assert programs == sorted(programs), programs
untimed = lambda table: [row[:6] for row in table]  # without seconds and peak_mib
assert untimed(merged[1:]) == sorted(untimed(whole[1:])), (merged, whole)
assert len(merged) == 7, merged
EOF2
  # Shards that overlap would count a program twice.
  compare --merge-gradebooks "$scratch/twice.csv" "$scratch/shard-1.csv" "$scratch/whole.csv"
  expect_status 2
  expect_in err "is in both $scratch/shard-1.csv and $scratch/whole.csv"
  [ ! -e "$scratch/twice.csv" ] || fail "a refused merge was written"
}

run_test "$@"
