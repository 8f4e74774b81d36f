#!/bin/sh
# Reads the valgrind logs that the memcheck run's programs left in DIR: fails
# unless there are some, each from memcheck, each with no error.
set -eu
dir=${1:?usage: memcheck_logs.sh DIR}
logs=$(find "$dir" -name '*.log' 2>/dev/null | wc -l)
if [ "$logs" -eq 0 ]; then
  echo "no valgrind log in $dir: the programs did not run under valgrind" >&2
  exit 1
fi
unmarked=$(grep -L 'Memcheck, a memory error detector' "$dir"/*.log || true)
if [ -n "$unmarked" ]; then
  echo "not memcheck logs: $unmarked" >&2
  exit 1
fi
unclean=$(grep -L 'ERROR SUMMARY: 0 errors' "$dir"/*.log || true)
if [ -n "$unclean" ]; then
  echo "memcheck found errors:" >&2
  cat $unclean >&2
  exit 1
fi
echo "$logs runs under valgrind memcheck, no error"
