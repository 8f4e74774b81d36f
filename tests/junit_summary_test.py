#!/usr/bin/env python3
"""The test command's reader of CTest's JUnit file (tests/junit_summary.py)
on a file as CTest writes it: the counts, a failure's first lines without
GoogleTest's frame, and each skip's reason, from a script's "skipped:"
line, from GTEST_SKIP's message, and from CTest alone."""
import os
import subprocess
import sys
import tempfile

JUNIT = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="6" failures="1" disabled="0" skipped="3" hostname="" time="0">
\t<testcase name="Solver.Ok" classname="Solver.Ok" time="0.01" status="run">
\t\t<system-out>[ RUN      ] Solver.Ok\n[       OK ] Solver.Ok (0 ms)\n</system-out>
\t</testcase>
\t<testcase name="compare.sandbox.ro_bind" classname="compare.sandbox.ro_bind" time="0.1" status="notrun">
\t\t<skipped message="SKIP_RETURN_CODE=77"/>
\t\t<system-out>skipped: no sandbox here: bwrap is not installed\n</system-out>
\t</testcase>
\t<testcase name="compare.sandbox.signals" classname="compare.sandbox.signals" time="0.1" status="notrun">
\t\t<skipped message="SKIP_RETURN_CODE=77"/>
\t\t<system-out>skipped: no sandbox here: bwrap is not installed\n</system-out>
\t</testcase>
\t<testcase name="MemoryLimit.Big" classname="MemoryLimit.Big" time="0.1" status="notrun">
\t\t<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
\t\t<system-out>Running main() from gtest_main.cc\n[ RUN      ] MemoryLimit.Big
/src/e2e_test.cpp:472: Skipped\nneeds more than 1 GiB of address space\n[  SKIPPED ] MemoryLimit.Big (1 ms)\n</system-out>
\t</testcase>
\t<testcase name="Digits.Read" classname="Digits.Read" time="0.1" status="fail">
\t\t<failure message="Failed"/>
\t\t<system-out>Running main() from gtest_main.cc\nNote: Google Test filter = Digits.Read
[==========] Running 1 test from 1 test suite.\n[ RUN      ] Digits.Read
/src/digits_test.cpp:40: Failure\nExpected equality of these values:\n""" + "".join(
    f"  line {n}\n" for n in range(20)) + """</system-out>
\t</testcase>
\t<testcase name="docs.quiet" classname="docs.quiet" time="0.1" status="fail">
\t\t<failure message="Timeout"/>
\t\t<system-out></system-out>
\t</testcase>
</testsuite>
"""


def main():
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "junit_summary.py")
    failures_ok = True
    with tempfile.TemporaryDirectory() as scratch:
        junit, failures, skips = (os.path.join(scratch, n) for n in ("j.xml", "f", "s"))
        with open(junit, "w") as out:
            out.write(JUNIT)
        result = subprocess.run([sys.executable, script, "gcc", junit, failures, skips],
                                capture_output=True, text=True)
        failed_text = open(failures).read()
        skipped_text = open(skips).read()
        checks = [
            ("counts", result.stdout == "1 2 3\n"),
            ("status", result.returncode == 0),
            ("failure named", "FAILED gcc: Digits.Read\n    /src/digits_test.cpp:40: Failure\n"
             in failed_text),
            ("frame left out", "Running main()" not in failed_text and "[ RUN" not in failed_text),
            ("first lines only", "  line 12\n" in failed_text and "  line 13\n" not in failed_text
             and "(7 more lines in the log)" in failed_text),
            ("failure without output", "FAILED gcc: docs.quiet\n    Timeout\n" in failed_text),
            ("one reason, two tests",
             "SKIPPED gcc: 2 tests: compare.sandbox.ro_bind, compare.sandbox.signals\n"
             "    because: no sandbox here: bwrap is not installed\n" in skipped_text),
            ("GTEST_SKIP's message", "SKIPPED gcc: 1 test: MemoryLimit.Big\n"
             "    because: needs more than 1 GiB of address space\n" in skipped_text),
        ]
        for name, good in checks:
            if not good:
                failures_ok = False
                print(f"FAIL {name}")
        if not failures_ok:
            print(f"stdout: {result.stdout!r}\nstderr: {result.stderr}\n"
                  f"failures:\n{failed_text}\nskips:\n{skipped_text}")
        broken = subprocess.run([sys.executable, script, "gcc", os.path.join(scratch, "none.xml"),
                                 failures, skips], capture_output=True, text=True)
        if broken.returncode != 1 or "cannot read" not in broken.stderr:
            failures_ok = False
            print("FAIL a missing file is not reported")
    print("ok" if failures_ok else "failed")
    return 0 if failures_ok else 1


if __name__ == "__main__":
    sys.exit(main())
