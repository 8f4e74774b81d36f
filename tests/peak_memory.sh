#!/usr/bin/env bash
# Prints the solver's peak resident memory and time for 1000 and for LINES
# (default 100000) valid lines, and for one line of 10 million digits: the
# memory must not grow with the input.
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

# One run on a file: checks its exit status, prints peak memory and time.
measure() {
  local input=$1 expected=$2 status=0
  if [ "$(uname -s)" = Darwin ]; then
    /usr/bin/time -l "$binary" <"$input" >/dev/null 2>"$dir/time" || status=$?
    awk '/real/ { seconds = $1 } /maximum resident set size/ { kib = $1 / 1024 }
         END { printf "%d KiB in %s s\n", kib, seconds }' "$dir/time"
  else
    /usr/bin/time -f '%M KiB in %e s' -o "$dir/time" "$binary" <"$input" >/dev/null 2>&1 ||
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

short=$(measure "$dir/short" 0)
long=$(measure "$dir/long" 0)
huge=$(measure "$dir/huge" 100)
echo "peak memory, 1000 valid lines: $short"
echo "peak memory, $lines valid lines: $long"
echo "peak memory, one line of 10000000 digits: $huge"
