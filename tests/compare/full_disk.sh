#!/bin/sh
# A full TMPDIR cannot turn a failure into agreement: outputs are kept in
# memory, and a file that cannot be written is said so. Needs a tmpfs:
# mounted as root, or in a user namespace.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

test_full_tmpdir() {
  if [ "${IN_NAMESPACE:-}" != 1 ] && ! mount -t tmpfs -o size=64k tmpfs "$scratch/tmp" 2>/dev/null
  then
    command -v unshare >/dev/null && IN_NAMESPACE=1 unshare -rm sh "$0" "$test_name" && exit 0
    echo "cannot mount a tmpfs here: skipped"
    exit 77
  fi
  [ "${IN_NAMESPACE:-}" != 1 ] || mount -t tmpfs -o size=64k tmpfs "$scratch/tmp"
  trap 'cd / && umount "$scratch/tmp"' EXIT
  dd if=/dev/zero of="$scratch/tmp/filler" bs=1k 2>/dev/null || true
  cd "$scratch/tmp"
  compare "$(student trailing_space)" 1
  expect_status 1
  expect_in out "FAIL trailing-space: should have rejected this input"
  expect_in out "the input could not be saved: cannot write $scratch/tmp/primesplit-compare-trailing-space.txt: No space left on device"
  compare "$(student correct)" 1
  expect_status 0
  compare --make-tests "$scratch/tmp/set" 1
  expect_status 2
  expect_in err "No space left on device"
  [ "$(ls -A "$scratch/tmp")" = filler ] || fail "files were left: $(ls -A "$scratch/tmp")"
}

run_test "$@"
