#!/usr/bin/env bash
# Measures the solver's peak resident memory and time for 1000 and for LINES
# (default 100000) valid lines, and for one line of 10 million digits, and
# fails if memory grows with the input: the peak for LINES lines may exceed
# the peak for 1000 by at most 256 KiB, and no peak may exceed 8 MiB.
#
# Usage: tests/peak_memory.sh BINARY [LINES]
#
# The lines cycle through a 100-digit power of two, a 100-digit number whose
# prime factors are all near the top of the table (the slowest kind), a
# number with a tail and one with leading zeros.
set -euo pipefail
binary=${1:?usage: peak_memory.sh BINARY [LINES]}
lines=${2:-100000}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

valid_lines() {
  awk -v n="$1" 'BEGIN {
    split("87490028991320476974900089084704854614126777235728" \
          "49745703082425639811996797503692894052708092215296 " \
          "63419001297294136509815339315189042946595411303014" \
          "19556819716729084918345641327972216926149274274511 2000006 007", real, " ")
    for (i = 1; i <= n; ++i) print real[i % 4 + 1]
    print "0"
  }'
}

# One run on a file: checks its exit status, prints "KIB SECONDS".
measure() {
  local input=$1 expected=$2 status=0
  if [ "$(uname -s)" = Darwin ]; then
    /usr/bin/time -l "$binary" <"$input" >/dev/null 2>"$dir/time" || status=$?
    awk '/real/ { seconds = $1 } /maximum resident set size/ { kib = $1 / 1024 }
         END { printf "%d %s\n", kib, seconds }' "$dir/time"
  else
    /usr/bin/time -f '%M %e' -o "$dir/time" "$binary" <"$input" >/dev/null 2>&1 ||
      status=$?
    tail -n 1 "$dir/time"
  fi
  if [ "$status" -ne "$expected" ]; then
    echo "exit status $status, expected $expected" >&2
    exit 1
  fi
}

valid_lines 1000 >"$dir/short"
valid_lines "$lines" >"$dir/long"
head -c 10000000 /dev/zero | tr '\0' 7 >"$dir/huge"
printf '\n0\n' >>"$dir/huge"

read -r short short_seconds < <(measure "$dir/short" 0)
read -r long long_seconds < <(measure "$dir/long" 0)
read -r huge huge_seconds < <(measure "$dir/huge" 100)
echo "peak memory, 1000 valid lines: $short KiB in $short_seconds s"
echo "peak memory, $lines valid lines: $long KiB in $long_seconds s"
echo "peak memory, one line of 10000000 digits: $huge KiB in $huge_seconds s"

growth_limit=256 peak_limit=8192
failed=0
if [ $((long - short)) -gt $growth_limit ]; then
  echo "FAIL: $lines lines take $((long - short)) KiB more than 1000 (limit $growth_limit KiB)" >&2
  failed=1
fi
for peak in "$short" "$long" "$huge"; do
  if [ "$peak" -gt $peak_limit ]; then
    echo "FAIL: a peak of $peak KiB exceeds $peak_limit KiB" >&2
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "peak memory within limits"
exit $failed
