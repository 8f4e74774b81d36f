#!/usr/bin/env bash
# Runs the benchmark on an earlier commit (default: the one before HEAD),
# then on the work tree, and prints today's figures beside the earlier ones.
# Both runs use the work tree's benchmark, so that they measure alike.
#
# Usage: bench/compare_previous.sh [COMMIT] [--seeds N]
set -euo pipefail
cd "$(dirname "$0")/.."
commit=HEAD~1
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  commit=$1
  shift
fi
dir=$(mktemp -d)
trap 'git worktree remove --force "$dir/tree" >/dev/null 2>&1 || true; rm -rf "$dir"' EXIT
git worktree add --detach "$dir/tree" "$commit" >/dev/null 2>&1
rm -rf "$dir/tree/bench"
cp -r bench "$dir/tree/bench"
# Older commits build the benchmark with the tests, newer ones on its own.
options=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DPRIMESPLIT_TESTS=ON -DPRIMESPLIT_BENCHMARK=ON)
cmake -S "$dir/tree" -B "$dir/build" "${options[@]}" >/dev/null
cmake --build "$dir/build" -j 8 --target primesplit_bench >/dev/null
echo "== $commit ($(git rev-parse --short "$commit"))"
"$dir/build/bench/primesplit_bench" --save "$dir/previous.txt" "$@"
cmake -S . -B build/bench "${options[@]}" >/dev/null
cmake --build build/bench -j 8 --target primesplit_bench >/dev/null
echo
echo "== work tree"
build/bench/bench/primesplit_bench --compare "$dir/previous.txt" "$@"
