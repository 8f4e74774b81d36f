#!/bin/sh
# The reference is the primesplit beside the tool, and one that is missing,
# is something else or fails is a setup error, never agreement.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# Copies the tool and its launcher into DIR and runs that copy from then on.
use_copy_in() {
  mkdir "$1"
  cp "$COMPARE" "$(dirname "$COMPARE")/primesplit-compare-launch" "$1/"
  COMPARE=$1/primesplit-compare
}

# A copy of the tool alone has no reference.
test_missing() {
  use_copy_in alone
  compare "$(student correct)" 1
  expect_status 2
  expect_in err "cannot find primesplit beside this program"
}

# A copy beside a student's program named primesplit refuses to check
# against it.
test_not_primesplit() {
  use_copy_in beside
  printf '#!/bin/sh\necho "a student program"\n' >beside/primesplit
  chmod +x beside/primesplit
  compare "$(student correct)" 0
  expect_status 2
  expect_in err "beside/primesplit is not primesplit: it does not answer -h with primesplit's help"
}

# Checking the reference against itself is refused in any case.
test_itself() {
  use_copy_in beside
  printf '#!/bin/sh\nexec "%s" "$@"\n' "$PRIMESPLIT" >beside/primesplit
  chmod +x beside/primesplit
  compare beside/primesplit
  expect_status 2
  expect_in err "is primesplit itself"
}

# A reference that fails is a setup error.
test_fails() {
  use_copy_in beside
  while IFS='#' read -r script message; do
    # shellcheck disable=SC2016 # $1 is the script's own argument.
    printf '#!/bin/sh\n[ "$1" != -h ] || exec "%s" -h\n%s\n' "$PRIMESPLIT" "$script" \
      >beside/primesplit
    chmod +x beside/primesplit
    compare "$(student correct)" 1
    expect_status 2
    expect_in err "$message"
  done <<EOF2
exit 3#primesplit itself failed on check one: it ended with status 3
kill -SEGV \$\$#primesplit itself failed on check one: it was killed by signal 11
[ "\$1" = -generate ] && exit 1; exec "$PRIMESPLIT"#primesplit -generate failed in round 1: it ended with status 1
EOF2
}

run_test "$@"
