#!/usr/bin/env bash
# Runs the stop at a proven prime rest against the scan without it on a
# million random numbers of 1 to 100 digits (bench/prime_rest_differential.cpp),
# in JOBS processes with seeds 1 to JOBS, and fails if any number differs.
#
# Usage: bench/prime_rest_million.sh [BUILD_DIR] [COUNT] [JOBS]
# (defaults: build/gcc, 1000000, the number of processors)
set -euo pipefail
build=${1:-build/gcc}
count=${2:-1000000}
jobs=${3:-$(getconf _NPROCESSORS_ONLN)}
program=$build/bench/primesplit_prime_rest_differential
if [ ! -x "$program" ]; then
  echo "no $program: build the benchmark first (cmake --build --preset gcc)" >&2
  exit 2
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
start=$(date +%s)
pids=()
for job in $(seq 1 "$jobs"); do
  share=$((count / jobs + (job <= count % jobs ? 1 : 0)))
  "$program" "$share" "$job" >"$dir/$job.txt" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
grep -h DIFFERENT "$dir"/*.txt || true
awk '/numbers,/ { n += $1; p += $3; d += $(NF - 1) }
     END { printf "%d numbers, %d ending at a prime rest between 10^6 and 2^64, %d different\n", n, p, d }' \
  "$dir"/*.txt
echo "$jobs processes, $(($(date +%s) - start)) s"
exit "$failed"
