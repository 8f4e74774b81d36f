#!/bin/sh
# Runs the Windows build (through wine) and the Linux build on the same
# inputs and compares standard output, standard error and exit status byte
# for byte: the README's example, the 1000 numbers of the benchmark, and an
# instance from the Windows generator, which must be valid.
# Usage: same_output_test.sh WINE PRIMESPLIT_EXE LINUX_PRIMESPLIT BENCH_FILE
set -u
wine=$1 exe=$2 linux=$3 bench=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# compare NAME INPUT_FILE EXPECTED_STATUS
compare() {
  "$wine" "$exe" <"$2" >"$work/windows.out" 2>"$work/windows.err"
  echo $? >"$work/windows.status"
  "$linux" <"$2" >"$work/linux.out" 2>"$work/linux.err"
  echo $? >"$work/linux.status"
  for part in out err status; do
    if ! cmp -s "$work/windows.$part" "$work/linux.$part"; then
      echo "$1: standard $part differs" >&2
      failed=1
    fi
  done
  if [ "$(cat "$work/linux.status")" != "$3" ] || [ ! -s "$work/linux.out" ]; then
    echo "$1: expected status $3 and a report, got status $(cat "$work/linux.status")" >&2
    failed=1
  fi
  echo "$1: $(wc -c <"$work/windows.out") bytes, status $(cat "$work/windows.status")"
}

printf '12\n007\n2000006\n1000003\n0\n' >"$work/example.txt"
compare "README example" "$work/example.txt" 0
compare "$(basename "$bench")" "$bench" 0

if ! "$wine" "$exe" -generate >"$work/instance.txt" 2>"$work/progress.txt"; then
  echo "the Windows generator failed" >&2
  failed=1
fi
compare "Windows instance" "$work/instance.txt" 0

exit $failed
