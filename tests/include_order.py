#!/usr/bin/env python3
"""Holds the #include lines of src/ to the order of the map in src/README.md.

Each file's place is the row of the map that names it (digits.* names
digits.h and digits.cpp); a file may include only files of its own row or of
rows before it, so that no include runs back up and no two files include
each other's. A file that the map does not name fails too, so that the map
stays whole. With --self-test, a copy of the tree given one include that runs
back up must fail.
"""
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

CELL = re.compile(r"`([^`]+)`")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def ranks(src):
    """Map each named file stem (relative to src, without its extension) to its row."""
    rank, row, room = {}, 0, ""
    for line in (src / "README.md").read_text().splitlines():
        if not line.startswith("| `"):
            continue
        first = line.split(" | ")[0]
        names = CELL.findall(first)
        if not names or names[0].endswith("/") and len(names) == 1:
            continue  # a row for a whole folder, mapped below
        row += 1
        for name in names:
            if "/" in name:
                room = name.rsplit("/", 1)[0] + "/"
            elif room:
                name = room + name
            path = name if name.split("/")[0] == "compare" or not room else "compare/" + name
            stem = re.sub(r"\.(\*|h|cpp)$", "", path)
            rank[stem] = row
    return rank


def stem_of(path):
    return str(path.with_suffix(""))


def check(src):
    rank = ranks(src)
    errors, checked = [], 0
    files = sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp"))
    for path in files:
        rel = path.relative_to(src)
        own = rank.get(stem_of(rel))
        if own is None:
            errors.append(f"{rel}: not in the map of src/README.md")
            continue
        for target in INCLUDE.findall(path.read_text()):
            candidates = [path.parent / target, src / "compare" / target, src / target]
            found = next((c.resolve() for c in candidates if c.exists()), None)
            if found is None:
                errors.append(f"{rel}: includes {target}, which is not in src/")
                continue
            checked += 1
            theirs = rank.get(stem_of(found.relative_to(src.resolve())))
            if theirs is not None and theirs > own:
                errors.append(f"{rel}: includes {target}, which the map puts after it")
    return errors, checked, len(files)


def self_test(src):
    with tempfile.TemporaryDirectory() as scratch:
        copy = pathlib.Path(scratch) / "src"
        shutil.copytree(src, copy)
        victim = copy / "compare" / "run" / "files.cpp"
        victim.write_text('#include "cli/options.h"\n' + victim.read_text())
        errors, _, _ = check(copy)
        if not any("run/files.cpp: includes cli/options.h" in e for e in errors):
            print("FAIL: an include that runs back up was not found")
            return 1
        print("an include that runs back up is found:", errors[0])
        return 0


def main():
    args = sys.argv[1:]
    src = pathlib.Path(args[-1])
    if "--self-test" in args:
        return self_test(src)
    errors, checked, files = check(src)
    for error in errors:
        print("FAIL:", error)
    print(f"{checked} includes in {files} files checked against the map")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
