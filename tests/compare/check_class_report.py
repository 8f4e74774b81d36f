"""Checks the gradebook, JUnit and JSON reports of one class run.

Usage: check_class_report.py GRADEBOOK JUNIT JSON CASES EXPECTED...

Each EXPECTED is PROGRAM#PASSED#FAILED#NOT_RUN#FIRST_FAILED_CHECK#KIND, in the
order the programs were given; KIND not_graded marks a program that could
not be graded. Every report must hold exactly these programs, in this order,
with these counts, and agree with the others case by case.
"""

import csv
import json
import sys
import xml.etree.ElementTree as ElementTree

HEADER = ["program", "passed", "failed", "not_run", "first_failed_check",
          "first_failure_kind", "seconds", "peak_mib"]


def check_gradebook(path, expected):
    with open(path, "rb") as file:
        raw = file.read()
    assert raw.endswith(b"\r\n") and b"\n" not in raw.replace(b"\r\n", b""), \
        "records must end in CRLF, as RFC 4180 says"
    with open(path, newline="", encoding="utf-8") as file:
        rows = list(csv.reader(file))
    assert rows[0] == HEADER, rows[0]
    got = [row[:6] for row in rows[1:]]
    assert got == expected, f"gradebook rows {got}, expected {expected}"
    for row in rows[1:]:
        assert float(row[6]) >= 0 and float(row[7]) >= 0, row


def check_junit(path, expected, cases):
    root = ElementTree.parse(path).getroot()
    assert root.tag == "testsuites", root.tag
    suites = root.findall("testsuite")
    assert [suite.get("name") for suite in suites] == [row[0] for row in expected]
    totals = {"tests": 0, "failures": 0, "errors": 0, "skipped": 0}
    for suite, (program, passed, failed, not_run, first, kind) in zip(suites, expected):
        testcases = suite.findall("testcase")
        errors = [case for case in testcases if case.find("error") is not None]
        failures = [case for case in testcases if case.find("failure") is not None]
        skipped = [case for case in testcases if case.find("skipped") is not None]
        assert int(suite.get("tests")) == len(testcases), suite.attrib
        assert int(suite.get("failures")) == len(failures) == int(failed), (program, suite.attrib)
        assert int(suite.get("skipped")) == len(skipped) == int(not_run), (program, suite.attrib)
        assert int(suite.get("errors")) == len(errors) == (kind == "not_graded"), program
        assert len(testcases) - len(errors) == cases, (program, len(testcases))
        if failures:
            failure = failures[0].find("failure")
            assert failures[0].get("name") == first and failure.get("type") == kind, \
                (program, failures[0].attrib, failure.attrib)
        for key in totals:
            totals[key] += int(suite.get(key))
    for key, total in totals.items():
        assert int(root.get(key)) == total, (key, root.attrib)


def check_json(path, expected, cases):
    with open(path, encoding="utf-8") as file:
        programs = json.load(file)["programs"]
    assert [p["program"] for p in programs] == [row[0] for row in expected]
    for program, (name, passed, failed, not_run, first, kind) in zip(programs, expected):
        checks = program["checks"]
        assert len(checks) == cases, (name, len(checks))
        statuses = [check["status"] for check in checks]
        assert statuses.count("pass") == program["passed"] == int(passed), name
        assert statuses.count("fail") == program["failed"] == int(failed), name
        assert statuses.count("not run") == program["not_run"] == int(not_run), name
        assert (program["error"] is not None) == (kind == "not_graded"), program["error"]
        failing = [check for check in checks if check["status"] == "fail"]
        if failing:
            assert failing[0]["name"] == first and failing[0]["kind"] == kind, failing[0]
            assert failing[0]["message"] and failing[0]["details"], failing[0]
        for check in checks:
            assert check["seconds"] >= 0 and check["peak_mib"] >= 0, check
            if check["status"] == "not run":
                assert check["details"][0].startswith("not run: "), check
            if check["status"] != "fail":
                assert check["kind"] is None and check["message"] is None, check


def main():
    gradebook, junit, report, cases = sys.argv[1:5]
    expected = [line.split("#") for line in sys.argv[5:]]
    check_gradebook(gradebook, expected)
    check_junit(junit, expected, int(cases))
    check_json(report, expected, int(cases))


if __name__ == "__main__":
    main()
