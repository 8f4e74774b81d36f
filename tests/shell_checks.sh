# The checks that the shell tests share, sourced by them. Each test keeps
# what it ran in $scratch/out and $scratch/err and its exit status in $status.

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  for stream in out err; do
    [ -f "$scratch/$stream" ] || continue
    printf -- '--- captured std%s:\n' "$stream" >&2
    cat "$scratch/$stream" >&2
  done
  exit 1
}

expect_status() {
  [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

expect_in() {
  grep -Fq -- "$2" "$scratch/$1" || fail "std$1 lacks: $2"
}

expect_not_in() {
  if grep -Fq -- "$2" "$scratch/$1"; then fail "std$1 has: $2"; fi
}
