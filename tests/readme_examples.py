#!/usr/bin/env python3
"""Runs the README's examples that are marked runnable, in the order a reader
meets them, in one scratch directory, as a reader in the clone would type them.

    readme_examples.py README BIN STUDENTS SCRATCH

A marked block is an indented code block after the line

    <!-- runnable -->   or   <!-- runnable: PATH=FIXTURE ... -->

where each PATH=FIXTURE first puts a program of the test fixtures (a file of
STUDENTS, such as student_trailing_space) at PATH, or with FIXTURE "empty"
an empty file that is not executable; status:N lets its commands end with
status N too. A block whose lines start with "$ "
is a transcript: each command's output (standard output and error together)
must be what follows it, with times, sizes and the slowest check's name
masked and CRLF line ends read as LF. Any other block is a script whose
output is not shown. Each command must end with status 0 or 1 (1: a check
failed): 2 is a usage or setup error, 126 and 127 a command that cannot run.

build/release in SCRATCH is BIN, and BIN is on PATH, as once installed.
Without a sandbox the checker refuses --tests, so the test is skipped
(status 77) with the checker's reason.
"""
import difflib
import os
import re
import shutil
import subprocess
import sys

MARKER = re.compile(r"^<!-- runnable(?:: (.*))? -->$")


def marked_blocks(readme):
    """(line number, fixtures, lines) of each marked block."""
    lines = open(readme, encoding="utf-8").read().split("\n")
    blocks = []
    for at, line in enumerate(lines):
        match = MARKER.match(line)
        if not match:
            continue
        fixtures = (match.group(1) or "").split()
        start = at + 1
        while start < len(lines) and not lines[start].strip():
            start += 1
        end = start
        while end < len(lines) and (lines[end].startswith("    ") or not lines[end].strip()):
            end += 1
        block = [l[4:] for l in lines[start:end]]
        while block and not block[-1].strip():
            block.pop()
        if not block:
            sys.exit(f"{readme}:{at + 1}: the marker is not followed by an indented block")
        blocks.append((at + 1, fixtures, block))
    return blocks


def mask(text):
    text = text.replace("\r\n", "\n")
    text = re.sub(r"slowest check: [^,]*,", "slowest check: *,", text)
    return re.sub(r"\d+\.\d+", "#", text)


def transcript(block):
    """[(command, expected output)] of a block, or None for a script."""
    if not block[0].startswith("$ "):
        return None
    steps = []
    for line in block:
        if line.startswith("$ "):
            steps.append([line[2:], []])
        else:
            steps[-1][1].append(line)
    return [(command, "".join(l + "\n" for l in out)) for command, out in steps]


def place(fixtures, students, scratch, where):
    for fixture in fixtures:
        if fixture.startswith("status:"):
            continue
        path, _, name = fixture.partition("=")
        target = os.path.join(scratch, path)
        os.makedirs(os.path.dirname(target) or scratch, exist_ok=True)
        if os.path.lexists(target):
            os.remove(target)
        if name == "empty":
            open(target, "w").close()
        elif os.path.exists(os.path.join(students, name)):
            os.symlink(os.path.join(students, name), target)
        else:
            sys.exit(f"{where}: no fixture {name} in {students}")


def run(command, scratch, env):
    result = subprocess.run(["bash", "-c", command], cwd=scratch, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    return result.returncode, result.stdout.decode("utf-8", "replace")


def main():
    readme, bin_dir, students, scratch = sys.argv[1:5]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(os.path.join(scratch, "build"))
    os.symlink(bin_dir, os.path.join(scratch, "build", "release"))
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
    env.pop("NO_COLOR", None)

    probe = os.path.join(scratch, "probe.txt")
    with open(probe, "w") as out:
        out.write("1\n0\n")
    _, said = run(f"primesplit-compare -i {probe} {students}/student_correct", scratch, env)
    os.remove(probe)
    for line in said.splitlines():
        if "without a sandbox" in line:
            print(f"skipped: the class examples need the sandbox: {line}")
            return 77

    blocks = marked_blocks(readme)
    failures = 0
    for line_number, fixtures, block in blocks:
        where = f"{readme}:{line_number}"
        place(fixtures, students, scratch, where)
        steps = transcript(block) or [("\n".join(block), None)]
        for command, expected in steps:
            status, output = run(command, scratch, env)
            allowed = {0, 1} | {int(f[7:]) for f in fixtures if f.startswith("status:")}
            if status not in allowed:
                failures += 1
                print(f"{where}: status {status} from:\n{command}\n{output}")
            elif expected is not None and mask(output) != mask(expected):
                failures += 1
                diff = difflib.unified_diff(mask(expected).splitlines(), mask(output).splitlines(),
                                            "README (masked)", "real run (masked)", lineterm="")
                print(f"{where}: $ {command}\n" + "\n".join(diff) + "\nthe real output:\n" + output)
    print(f"{len(blocks)} runnable blocks, {failures} failed")
    if not blocks:
        print("no block is marked runnable")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
