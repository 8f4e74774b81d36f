#!/usr/bin/env python3
"""Measures primesplit-compare with mutants.

Takes the correct solutions in solutions/ (C with fixed limbs, C++ with
strings, Python), applies a catalogue of classic mutations to each, one
mutation a mutant, builds them, keeps those that differ from primesplit on
the seeded differential corpus (corpus.py; the others are equivalent), and
runs `primesplit-compare MUTANT 10` three times on each kept one. A mutant
is caught when all three runs exit 1. Prints the share caught and lists the
survivors.

Usage:
  mutate.py measure [--build DIR] [--jobs N] [--only SOLUTION] [--ids ID,...]
                    [--report FILE]
  mutate.py list [--only SOLUTION]
  mutate.py make DIR ID... # writes and builds each as DIR/ID/program, with
                           # the ID's : and . as _ (an ID without :, the solution)
"""
import argparse
import concurrent.futures
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import corpus  # noqa: E402

SOLUTIONS = ["limbs.c", "strings.cpp", "ints.py"]
RUN_SECONDS = 10  # primesplit-compare's default time limit


def language(solution):
    return os.path.splitext(solution)[1][1:]


# Operator tokens with spaces around them, as the solutions are formatted,
# so that template brackets, pointers and includes stay out.
RELATIONAL = {"<": ["<="], "<=": ["<"], ">": [">="], ">=": [">"], "==": ["!="],
              "!=": ["=="]}
ARITHMETIC = {"+": ["-"], "-": ["+"], "*": ["+"], "/": ["*"], "%": ["/"]}
C_TYPES = [("unsigned long long", ["long long", "unsigned"]),
           ("long long", ["int", "unsigned long long"]),
           ("uint64_t", ["uint32_t", "int64_t"]),
           ("uint32_t", ["uint16_t", "int32_t"]),
           ("int", ["char", "short"])]
STRING = re.compile(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'')


def string_spans(line):
    return [m.span() for m in STRING.finditer(line)]


def in_spans(at, spans):
    return any(a <= at < b for a, b in spans)


def is_code(line, lang):
    s = line.strip()
    if not s:
        return False
    if lang == "py":
        return not s.startswith("#") and not s.startswith('"""') and not s.startswith("import")
    return not (s.startswith("//") or s.startswith("/*") or s.startswith("*")
                or s.startswith("#include"))


def python_docstring_lines(lines):
    inside, skip = False, set()
    for i, line in enumerate(lines):
        quotes = line.count('"""')
        if inside or quotes:
            skip.add(i)
        if quotes == 1:
            inside = not inside
    return skip


def line_mutations(line, lang):
    """(operator, new line) for each mutation of one line of code."""
    spans = string_spans(line)
    found = []

    def each(pattern, replacements, operator, inside_strings=False):
        for m in re.finditer(pattern, line):
            if in_spans(m.start(), spans) != inside_strings:
                continue
            for new in replacements(m):
                found.append((operator, line[:m.start()] + new + line[m.end():]))

    each(r" (<=|>=|==|!=|<|>) ", lambda m: [" %s " % r for r in RELATIONAL[m.group(1)]],
         "relational")
    each(r" ([-+*/%]) ", lambda m: [" %s " % r for r in ARITHMETIC[m.group(1)]], "arithmetic")

    def constants(m):
        n = int(m.group(1))
        return [str(n + 1) + m.group(2)] + ([str(n - 1) + m.group(2)] if n > 0 else [])
    each(r"(?<![\w.])(\d+)([uUlL]*)(?![\w.])", constants, "constant")

    def widths(m):
        flags, width, conv = m.group(1), m.group(2), m.group(3)
        out = []
        if width:
            out += ["%" + conv, "%" + flags + str(int(width) - 1) + conv,
                    "%" + flags + str(int(width) + 1) + conv]
        else:
            out += ["%2" + conv]
        if conv == "s":
            out += ["%.20s", "%.99s"]
        return out
    each(r"%(0?)(\d*)([dus])", widths, "format width", inside_strings=True)

    if lang == "py":
        each(r" (and|or) ", lambda m: [" or " if m.group(1) == "and" else " and "], "logical")
        each(r"\bnot ", lambda m: [""], "logical")
        each(r"//", lambda m: ["/"], "type")
        each(r"\bint\((\w+)\)", lambda m: ["int(float(%s))" % m.group(1)], "type")
        each(r"sys\.stdout|sys\.stderr",
             lambda m: ["sys.stderr" if m.group(0) == "sys.stdout" else "sys.stdout"], "streams")
        each(r"\bcontinue\b", lambda m: ["break"], "break")
    else:
        each(r" (&&|\|\|) ", lambda m: [" || " if m.group(1) == "&&" else " && "], "logical")
        each(r"!(?=[\w(])", lambda m: [""], "logical")
        each(r"\b(stdout|stderr)\b",
             lambda m: ["stderr" if m.group(1) == "stdout" else "stdout"], "streams")
        each(r"\bcontinue;", lambda m: ["break;"], "break")
        for old, news in C_TYPES:
            pattern = r"(?<!unsigned )\b%s\b(?= \w)" % re.escape(old)
            if old == "int":
                pattern = r"(?<![\w])(?<!unsigned )int\b(?= (?!main)\w)"
            each(pattern, lambda m, news=news: news, "type")
        # A reset removed: a declaration keeps its variable, loses its value.
        each(r"^(\s*(?:[\w:]+ )+)(\w+) = [^;]+;$", lambda m: [m.group(1) + m.group(2) + ";"],
             "reset removed")
    return found


def statement_mutations(lines, i, lang):
    """Mutations that delete a line or add one after it."""
    line = lines[i]
    indent = line[:len(line) - len(line.lstrip())]
    s = line.strip()
    found = []
    if lang == "py":
        simple = not s.endswith(":") and not s.startswith(("def ", "return", "else", "elif",
                                                           "import", ")", "or ", "and "))
        if simple and not s.endswith(("(", ",")) and s.count("(") == s.count(")"):
            found.append(("statement removed", [indent + "pass"]))
        if re.match(r"(for|while) .*:$", s):
            found.append(("break added", [line, indent + "    break"]))
    else:
        if s.endswith(";") and not s.startswith(("return", "for", "if", "else", "}")) and \
                s.count("(") == s.count(")") and not re.match(r"^(const )?[\w:<>]+ \w+", s):
            found.append(("statement removed", []))
        if re.match(r"(for|while) \(.*\) \{$", s):
            found.append(("break added", [line, indent + "  break;"]))
    return found


def mutants(solution):
    """Every mutant of a solution: (id, operator, line number, source)."""
    lang = language(solution)
    with open(os.path.join(HERE, "solutions", solution)) as f:
        lines = f.read().split("\n")
    skip = python_docstring_lines(lines) if lang == "py" else set()
    result = []
    for i, line in enumerate(lines):
        if i in skip or not is_code(line, lang):
            continue
        changes = [(op, [new]) for op, new in line_mutations(line, lang)]
        changes += statement_mutations(lines, i, lang)
        for k, (operator, new_lines) in enumerate(changes):
            source = "\n".join(lines[:i] + new_lines + lines[i + 1:])
            mutant_id = "%s:%d:%d" % (solution, i + 1, k)
            result.append((mutant_id, operator, i + 1, source))
    return result


def build(solution, source, directory):
    """Builds into directory/program; False if it does not build."""
    os.makedirs(directory, exist_ok=True)
    os.chmod(directory, 0o755)
    lang = language(solution)
    path = os.path.join(directory, solution)
    with open(path, "w") as f:
        f.write(source)
    program = os.path.join(directory, "program")
    if lang == "py":
        ok = subprocess.run([sys.executable, "-m", "py_compile", path],
                            capture_output=True).returncode == 0
        with open(program, "w") as f:
            f.write('#!/bin/sh\nexec python3 "${0%%/*}/%s"\n' % solution)
    else:
        compiler = ["gcc", "-std=c11"] if lang == "c" else ["g++", "-std=c++20"]
        ok = subprocess.run(compiler + ["-O2", "-w", "-o", program, path],
                            capture_output=True).returncode == 0
    if ok:
        os.chmod(program, 0o755)
    return ok


def limit_resources():
    resource.setrlimit(resource.RLIMIT_FSIZE, (16 << 20, 16 << 20))
    resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def run(program, data, cwd):
    """(stdout, stderr, status) of one run, or None when it did not end in
    time."""
    with tempfile.TemporaryFile() as inp, tempfile.TemporaryFile() as out, \
            tempfile.TemporaryFile() as err:
        inp.write(data)
        inp.seek(0)
        try:
            proc = subprocess.Popen([program], stdin=inp, stdout=out, stderr=err, cwd=cwd,
                                    preexec_fn=limit_resources, start_new_session=True)
            status = proc.wait(timeout=RUN_SECONDS)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(proc.pid, 9)
            except ProcessLookupError:
                pass
            proc.wait()
            return None
        out.seek(0)
        err.seek(0)
        return out.read(), err.read(), status


def first_difference(program, inputs, answers, cwd):
    """The index of the first corpus input on which program differs, or
    None."""
    for i, (data, answer) in enumerate(zip(inputs, answers)):
        if run(program, data, cwd) != answer:
            return i
    return None


# Each grading runs its checks one at a time: the measure runs --jobs of
# them at once, and more runs than processors would starve them into "not
# graded" (exit status 2), which is the machine's doing, not the checker's.
def compare_runs(compare, program, cwd, runs=3):
    statuses = []
    for _ in range(runs):
        with tempfile.TemporaryDirectory(dir=cwd) as work:
            os.chmod(work, 0o755)
            statuses.append(subprocess.run([compare, "-j", "1", program, "10"], cwd=work,
                                           stdin=subprocess.DEVNULL, capture_output=True)
                            .returncode)
    return statuses


def first_failure(compare, program, cwd):
    """The first failed check and its kind in one more run, for the report."""
    with tempfile.TemporaryDirectory(dir=cwd) as work:
        os.chmod(work, 0o755)
        out = subprocess.run([compare, "-j", "1", program, "10"], cwd=work,
                             stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             errors="replace").stdout
    return next((line for line in out.splitlines() if line.startswith("FAIL")), "")


def measure_one(item, compare, inputs, answers, root):
    try:
        return measure_mutant(item, compare, inputs, answers, root)
    except Exception as error:  # one mutant's trouble must not end the measure
        return item[0], item[1], item[2], "error: %r" % error, None, None


def measure_mutant(item, compare, inputs, answers, root):
    mutant_id, operator, line, source = item
    solution = mutant_id.split(":")[0]
    directory = os.path.join(root, re.sub(r"[^\w]", "_", mutant_id))
    if not build(solution, source, directory):
        return mutant_id, operator, line, "does not build", None, None
    program = os.path.join(directory, "program")
    differs = first_difference(program, inputs, answers, directory)
    if differs is None:
        return mutant_id, operator, line, "equivalent", None, None
    statuses = compare_runs(compare, program, directory)
    if statuses.count(1) == 3:
        verdict = "caught"
    elif any(s == 2 for s in statuses):
        verdict = "error"
    else:
        verdict = "survived" if 1 not in statuses else "caught in %d of 3" % statuses.count(1)
    return mutant_id, operator, line, verdict, differs, statuses


def answers_of(primesplit, inputs, cwd):
    return [run(primesplit, data, cwd) for data in inputs]


def source_line(mutant_id, source):
    """The changed line, as the mutant has it, or as the solution had it
    when the mutant removed it."""
    solution, line = mutant_id.split(":")[0], int(mutant_id.split(":")[1])
    with open(os.path.join(HERE, "solutions", solution)) as f:
        original = f.read().split("\n")
    mutated = source.split("\n")
    if len(mutated) < len(original):
        return "(removed) " + original[line - 1].strip()
    return mutated[line - 1].strip()


def measure(args):
    build_dir = os.path.abspath(args.build)
    compare = os.path.join(build_dir, "primesplit-compare")
    primesplit = os.path.join(build_dir, "primesplit")
    for path in (compare, primesplit):
        if not os.access(path, os.X_OK):
            sys.exit("no %s: build the preset first" % path)
    root = tempfile.mkdtemp(prefix="primesplit-mutants-")
    os.chmod(root, 0o755)
    try:
        inputs = corpus.corpus()
        answers = answers_of(primesplit, inputs, root)
        items = [m for s in SOLUTIONS if args.only in (None, s) for m in mutants(s)]
        if args.ids:
            items = [m for m in items if m[0] in args.ids.split(",")]
        sources = {m[0]: m[3] for m in items}
        results = []
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = [pool.submit(measure_one, item, compare, inputs, answers, root)
                       for item in items]
            for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
                results.append(future.result())
                print("\r%d of %d mutants" % (done, len(items)), end="", file=sys.stderr,
                      flush=True)
        print(file=sys.stderr)
        results.sort(key=lambda r: (SOLUTIONS.index(r[0].split(":")[0]),
                                    int(r[0].split(":")[1]), int(r[0].split(":")[2])))
        report = format_report(results, sources, compare, root, len(inputs))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print(report)
    if args.report:
        with open(args.report, "w") as f:
            f.write(report + "\n")


def format_report(results, sources, compare, root, corpus_size):
    lines = ["mutants of %s, corpus of %d inputs, primesplit-compare PROGRAM 10 three times"
             % (", ".join(SOLUTIONS), corpus_size), ""]
    lines.append("%-12s %8s %8s %10s %8s %8s %8s" % ("solution", "mutants", "no build",
                                                     "equivalent", "kept", "caught", "share"))
    total = {"all": 0, "nobuild": 0, "equivalent": 0, "kept": 0, "caught": 0}
    for solution in SOLUTIONS + ["all"]:
        rows = [r for r in results if solution == "all" or r[0].startswith(solution + ":")]
        if not rows:
            continue
        nobuild = sum(r[3] == "does not build" for r in rows)
        equivalent = sum(r[3] == "equivalent" for r in rows)
        kept = len(rows) - nobuild - equivalent
        caught = sum(r[3] == "caught" for r in rows)
        share = "%.1f%%" % (100.0 * caught / kept) if kept else "-"
        lines.append("%-12s %8d %8d %10d %8d %8d %8s" % (solution, len(rows), nobuild,
                                                         equivalent, kept, caught, share))
    by_operator = {}
    for r in results:
        if r[3] in ("does not build", "equivalent"):
            continue
        counts = by_operator.setdefault(r[1], [0, 0])
        counts[0] += 1
        counts[1] += r[3] == "caught"
    lines += ["", "kept mutants by operator (caught of kept):"]
    for operator, (kept, caught) in sorted(by_operator.items()):
        lines.append("  %-18s %d of %d" % (operator, caught, kept))
    lines += ["", "not caught in 3 of 3 runs (mutant, operator, verdict, the changed line):"]
    for r in results:
        if r[3] in ("does not build", "equivalent", "caught"):
            continue
        lines.append("  %s %s, %s (corpus input %d differs; statuses %s): %s"
                     % (r[0], r[1], r[3], r[4], r[5], source_line(r[0], sources[r[0]])))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    m = sub.add_parser("measure")
    m.add_argument("--build", default="build/gcc")
    m.add_argument("--jobs", type=int, default=6)
    m.add_argument("--only", choices=SOLUTIONS)
    m.add_argument("--ids", help="only these mutants, comma-separated")
    m.add_argument("--report")
    ls = sub.add_parser("list")
    ls.add_argument("--only", choices=SOLUTIONS)
    mk = sub.add_parser("make")
    mk.add_argument("dir")
    mk.add_argument("ids", nargs="+")
    args = parser.parse_args()
    if args.command == "measure":
        measure(args)
    elif args.command == "list":
        for s in SOLUTIONS:
            if args.only in (None, s):
                for mutant_id, operator, line, source in mutants(s):
                    print("%s\t%s\t%s" % (mutant_id, operator, source_line(mutant_id, source)))
    else:
        for mutant_id in args.ids:
            make(mutant_id, os.path.join(args.dir, re.sub(r"[:.]", "_", mutant_id)))


def make(mutant_id, directory):
    solution = mutant_id.split(":")[0]
    if solution not in SOLUTIONS:
        sys.exit("no solution %s" % solution)
    if ":" not in mutant_id:
        with open(os.path.join(HERE, "solutions", solution)) as f:
            source = f.read()
    else:
        found = [m for m in mutants(solution) if m[0] == mutant_id]
        if not found:
            sys.exit("no mutant %s" % mutant_id)
        source = found[0][3]
    if not build(solution, source, directory):
        sys.exit("%s does not build" % mutant_id)


if __name__ == "__main__":
    main()
