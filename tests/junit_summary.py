#!/usr/bin/env python3
"""Reads the JUnit file of one CTest run for the test command (tests/all.sh).

    junit_summary.py GROUP JUNIT FAILURES SKIPS

prints "PASSED FAILED SKIPPED" and appends to the file FAILURES each failed
test with the first lines of its output, and to the file SKIPS each skipped
test with its reason (CTest prints neither the output nor the reason of a
skipped test), tests of one reason together. Exits 1 when JUNIT cannot be
read.
"""
import re
import sys
import xml.etree.ElementTree as ET

FIRST_LINES = 15
# GoogleTest's frame around every test's output, which says nothing of why.
NOISE = re.compile(
    r"^(Running main\(\) from |Note: Google Test filter = |\[==========\]|\[----------\]|"
    r"\[ RUN      \]|\[  PASSED  \]|\[  FAILED  \] \d+ tests?, listed below|"
    r"\d+ FAILED TESTS?$|$)"
)


def meaningful_lines(output):
    return [line for line in output.splitlines() if not NOISE.match(line)]


def skip_reason(case, output):
    """A test's own words ("skipped: ...", or GTEST_SKIP's message),
    else CTest's reason for the skip."""
    lines = output.splitlines()
    for line in lines:
        if line.lower().startswith("skipped: "):
            return line[len("skipped: "):]
    for at, line in enumerate(lines):
        if line.endswith(": Skipped") and at + 1 < len(lines) and lines[at + 1].strip():
            return lines[at + 1].strip()
    element = case.find("skipped")
    message = element.get("message", "") if element is not None else ""
    meaningful = meaningful_lines(output)
    if meaningful and not meaningful[-1].startswith("[  SKIPPED ]"):
        return meaningful[-1]
    return message or "no reason given"


def main():
    group, junit, failures_path, skips_path = sys.argv[1:5]
    try:
        suite = ET.parse(junit).getroot()
    except (OSError, ET.ParseError) as error:
        print(f"junit_summary.py: cannot read {junit}: {error}", file=sys.stderr)
        return 1
    passed = failed = skipped = 0
    failures = []
    skips = {}
    for case in suite.iter("testcase"):
        name = case.get("name", "?")
        output = case.findtext("system-out") or ""
        if case.find("failure") is not None or case.get("status") == "fail":
            failed += 1
            lines = meaningful_lines(output)
            shown = lines[:FIRST_LINES] if len(lines) > FIRST_LINES + 1 else lines
            if len(shown) < len(lines):
                shown.append(f"... ({len(lines) - len(shown)} more lines in the log)")
            if not shown:
                message = case.find("failure")
                shown = [message.get("message", "") if message is not None else "no output"]
            failures.append(f"FAILED {group}: {name}\n" + "".join(f"    {l}\n" for l in shown))
        elif case.get("status") in ("notrun", "disabled") or case.find("skipped") is not None:
            skipped += 1
            skips.setdefault(skip_reason(case, output), []).append(name)
        else:
            passed += 1
    with open(failures_path, "a", encoding="utf-8") as out:
        out.writelines(failures)
    with open(skips_path, "a", encoding="utf-8") as out:
        for reason, names in skips.items():
            count = f"{len(names)} tests" if len(names) > 1 else "1 test"
            out.write(f"SKIPPED {group}: {count}: {', '.join(names)}\n    because: {reason}\n")
    print(passed, failed, skipped)
    return 0


if __name__ == "__main__":
    sys.exit(main())
