"""Checks a TAP or JUnit report of primesplit-compare.

Usage: check_report.py tap|junit FILE TOTAL FAILED_CHECK KIND (-k|stops)

TOTAL checks in all; FAILED_CHECK (or none, if empty) is the one that fails,
with KIND in its explanation; with -k every other check passes, otherwise the
checks after the failure are skipped.
"""

import re
import sys
import xml.etree.ElementTree as ElementTree


def expected_states(names, failed, keep_going):
    states, seen = [], False
    for name in names:
        if name == failed:
            states.append("failed")
            seen = True
        else:
            states.append("skipped" if seen and not keep_going else "passed")
    return states


def check_tap(text, total, failed, kind, keep_going):
    lines = text.splitlines()
    assert lines[0] == f"1..{total}", f"plan line: {lines[0]!r}"
    result = re.compile(r"^(not )?ok (\d+) - ([^#]+?)( # SKIP .*)?$")
    names, states, diagnostics = [], [], []
    for line in lines[1:]:
        match = result.match(line)
        if match:
            assert int(match.group(2)) == len(names) + 1, f"numbering: {line!r}"
            names.append(match.group(3))
            state = "failed" if match.group(1) else "skipped" if match.group(4) else "passed"
            states.append(state)
        else:
            assert line.startswith("#"), f"not a TAP line: {line!r}"
            diagnostics.append(line)
    assert len(names) == total, f"{len(names)} results for a plan of {total}"
    assert states == expected_states(names, failed, keep_going), states
    if failed:
        assert f"# {kind}" in diagnostics, diagnostics
    passed = states.count("passed")
    assert diagnostics[-1] == f"# {passed} passed, {states.count('failed')} failed"


def check_junit(text, total, failed, kind, keep_going):
    suite = ElementTree.fromstring(text)
    assert suite.tag == "testsuite"
    cases = suite.findall("testcase")
    assert len(cases) == total == int(suite.get("tests")), suite.attrib
    names = [case.get("name") for case in cases]
    states = []
    for case in cases:
        failure, skipped = case.find("failure"), case.find("skipped")
        states.append("failed" if failure is not None else "skipped" if skipped is not None
                      else "passed")
        if failure is not None:
            assert failure.get("message") == kind, failure.attrib
            assert "input" in failure.text, failure.text
        float(case.get("time"))
    assert states == expected_states(names, failed, keep_going), states
    assert int(suite.get("failures")) == states.count("failed")
    assert int(suite.get("skipped")) == states.count("skipped")


def main():
    form, path, total, failed, kind, mode = sys.argv[1:]
    with open(path, encoding="utf-8") as file:
        text = file.read()
    check = check_tap if form == "tap" else check_junit
    check(text, int(total), failed, kind, mode == "-k")


if __name__ == "__main__":
    main()
