#!/usr/bin/env bash
# The solver and the generator need no more than a 16 KiB stack: under
# `ulimit -s 16`, with an empty environment, each gives the output it gives
# without the limit, write errors included. The kernel starts the stack at
# a random offset of up to 8 KiB, so every case runs ROUNDS times.
#
# Usage: tests/small_stack.sh BINARY [ROUNDS]
set -euo pipefail
binary=${1:?usage: small_stack.sh BINARY [ROUNDS]}
rounds=${2:-25}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Short and long numbers, a tail, leading zeros, the largest prime squared,
# and the first smooth 100-digit numbers of the benchmark.
{
  printf '%s\n' 1 007 12 2000006 1000003 999966000289 0001 18446744073709551616
  head -n 20 "$(dirname "$0")/../bench/smooth_numbers.txt"
  echo 0
} >"$dir/input"

# The inner shell expands "$0" and "$@", the program and its arguments.
# shellcheck disable=SC2016
small_stack() { env -i sh -c 'ulimit -s 16 && exec "$0" "$@"' "$@"; }

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

"$binary" <"$dir/input" >"$dir/expected" 2>"$dir/expected.err" || fail "the solver without a limit"
for ((round = 1; round <= rounds; ++round)); do
  status=0
  small_stack "$binary" <"$dir/input" >"$dir/out" 2>"$dir/err" || status=$?
  [ "$status" -eq 0 ] || fail "solver, round $round: status $status"
  cmp -s "$dir/out" "$dir/expected" || fail "solver, round $round: different output"
  cmp -s "$dir/err" "$dir/expected.err" || fail "solver, round $round: different errors"

  status=0
  small_stack "$binary" <"$dir/input" >/dev/full 2>"$dir/err" || status=$?
  [ "$status" -eq 1 ] || fail "solver into /dev/full, round $round: status $status"
  grep -qx 'Error: Cannot write to standard output: No space left on device' "$dir/err" ||
    fail "solver into /dev/full, round $round: $(cat "$dir/err")"

  # The generator's instance is valid (the solver ends it with status 0 and
  # no tail), and its progress is whole: banners, dots, counts, newline.
  status=0
  small_stack "$binary" -generate >"$dir/instance" 2>"$dir/err" || status=$?
  [ "$status" -eq 0 ] || fail "generator, round $round: status $status"
  "$binary" <"$dir/instance" >"$dir/solved" || fail "generator, round $round: invalid instance"
  if grep -Eq '(^| x )1 x ' "$dir/solved"; then fail "generator, round $round: a number with a tail"; fi
  grep -Eqx 'Generate [1-5] possibly large numbers?(\.+[1-5])+' <(sed -n 2p "$dir/err") ||
    fail "generator, round $round: progress $(sed -n 2p "$dir/err")"
  [ "$(sed -n 1p "$dir/err")" = "Generate a random instance for HW2b" ] ||
    fail "generator, round $round: banner $(sed -n 1p "$dir/err")"
done
if [ "$failures" -gt 0 ]; then
  echo "$failures failures in $rounds rounds" >&2
  exit 1
fi
echo "solver and generator in a 16 KiB stack: $rounds rounds each, all as without the limit"
