#!/usr/bin/env bash
# Runs one bounded fuzz run: run_fuzzer.sh LOG FUZZER ARGS... keeps
# libFuzzer's chatter in LOG and prints its closing figures, or, on a
# finding, the end of the log; any finding fails the run.
set -uo pipefail
log=$1
shift
"$@" >"$log" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  tail -n 80 "$log"
  echo "fuzzer failed with status $status (full log: $log)"
  exit 1
fi
grep -E '^(Done|stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb))' "$log"
