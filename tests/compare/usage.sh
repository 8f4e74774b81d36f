#!/bin/sh
# The command line: what is refused as a usage error, and the help.
# shellcheck source=tests/compare/lib.sh
. "$SOURCE_DIR/lib.sh"

# Each is refused with status 2, nothing on standard output and the reason
# on standard error.
test_errors() {
  : >not-executable
  ln -s "$PRIMESPLIT" linked-reference
  while IFS='#' read -r arguments message; do
    # shellcheck disable=SC2086 # the table's words are split on purpose.
    compare $arguments
    expect_status 2
    [ ! -s "$scratch/out" ] || fail "$arguments: standard output is not empty"
    expect_in err "$message"
  done <<EOF2
#PROGRAM is missing
$(student correct) 1x#COUNT must be a whole number
$(student correct) 1234567890#COUNT must be a whole number
$(student correct) 1 2#too many arguments
-t 0 $(student correct)#time limit must be a positive number
-t 1.2.3 $(student correct)#time limit must be a positive number
-t nan $(student correct)#time limit must be a positive number
-x $(student correct)#unknown option -x
--format xml $(student correct)#the format must be text, tap, junit or json: xml
-i instance.txt $(student correct) 3#COUNT and -i cannot be used together
-i missing.txt $(student correct)#cannot read missing.txt
--tests missing $(student correct)#cannot read the test set missing
--make-tests set -k#--make-tests cannot be used with
--make-tests set -m 1#--make-tests cannot be used with -t, -k, --format, -i, --tests, -j, --gradebook, --max-timeouts, -m, --max-processes, --wall-time, --no-sandbox, --ro-bind, --env or --uid-range
--make-tests set --env HOME#--make-tests cannot be used with
--make-tests set --max-processes 8#--make-tests cannot be used with
--wall-time 1 --add-test set name input#--add-test cannot be used with
--max-processes -1 $(student correct)#--max-processes must be a whole number from 0 to 4194304: -1
--max-processes 4194305 $(student correct)#--max-processes must be a whole number from 0 to 4194304: 4194305
--wall-time 0 $(student correct)#the wall-clock limit must be a positive number of seconds: 0
--wall-time x $(student correct)#the wall-clock limit must be a positive number of seconds: x
--make-tests set --uid-range 1-2#--make-tests cannot be used with
-m x $(student correct)#the memory limit must be a whole number of MiB from 0 to 1048576: x
-m 1048577 $(student correct)#the memory limit must be a whole number of MiB
-m -1 $(student correct)#the memory limit must be a whole number of MiB
--ro-bind#--ro-bind needs a value
--env#--env needs a value
--env A=B $(student correct)#--env takes the name of a variable, without '=': A=B
--env= $(student correct)#--env takes the name of a variable, without '=': 
--uid-range#--uid-range needs a value
--uid-range 60000 $(student correct)#--uid-range must be FIRST-LAST, two uids from 1 to 4294967294: 60000
--uid-range 5-4 $(student correct)#--uid-range must be FIRST-LAST, two uids from 1 to 4294967294: 5-4
--uid-range 0-10 $(student correct)#--uid-range must be FIRST-LAST, two uids from 1 to 4294967294: 0-10
--uid-range x-y $(student correct)#--uid-range must be FIRST-LAST, two uids from 1 to 4294967294: x-y
--uid-range 1-4294967295 $(student correct)#--uid-range must be FIRST-LAST, two uids from 1 to 4294967294: 1-4294967295
no-such-program#not found in PATH
cd#a shell builtin cannot be checked
./no-such-program#cannot run ./no-such-program: no such file
./not-executable#cannot run ./not-executable: not an executable file
$PRIMESPLIT#is primesplit itself
./linked-reference#is primesplit itself
EOF2
}

# A usage error is one line and a pointer to --help, not the whole usage;
# a program that is not there is told apart from one that cannot be run.
test_error_is_one_line() {
  : >not-executable
  while IFS='#' read -r arguments message; do
    # shellcheck disable=SC2086 # the table's words are split on purpose.
    compare $arguments
    expect_status 2
    [ "$(cat "$scratch/err")" = "primesplit-compare: $message
Try 'primesplit-compare --help' for more information." ] || fail "usage error: $(cat "$scratch/err")"
  done <<EOF2
--bogus $(student correct)#unknown option --bogus
./no-such-program#cannot run ./no-such-program: no such file
./not-executable#cannot run ./not-executable: not an executable file
EOF2
}

test_help() {
  compare -h
  expect_status 0
  expect_in out "Usage: primesplit-compare [-t SECONDS] [-k] [--format text|tap|junit|json] PROGRAM [COUNT]"
  expect_in out "--make-tests DIR"
  expect_in out "--version"
  grep -Fqx -- "  -t SECONDS        CPU-time limit for each run of PROGRAM, all its processes" \
    "$scratch/out" || fail "the -t line is not as it should be"
  expect_in out "--wall-time SECONDS"
  expect_in out "--max-processes N limit of PROGRAM's processes and threads together"
  expect_in out "-m MIB"
  expect_in out "--no-sandbox"
  expect_in out "--ro-bind DIR"
  expect_in out "--env NAME"
  expect_in out "--uid-range FIRST-LAST"
}

test_version() {
  compare --version
  expect_status 0
  grep -Eqx 'primesplit-compare [0-9]+(\.[0-9]+)+' "$scratch/out" || fail "--version: $(cat "$scratch/out")"
}

run_test "$@"
