// Tells whether a program's run agrees with primesplit's on a case and,
// when not, what is wrong, in words a first-year student understands.
#pragma once

#include "grade/cases.h"
#include "grade/verdict.h"
#include "run/run_program.h"

// limits are those the program ran under, for a time-out's message.
Verdict explain(const Case& named, const Expected& expected, const RunResult& yours,
                const RunLimits& limits);

// Whether a failure of this kind stops the program wherever it is (a crash,
// a flood of output, too much memory), so that the output it lost says
// nothing about which number caused it.
bool ends_the_run(Kind kind);

// What makes two failures the same one, for the shrinker: the kind and its
// words, and, unless the kind ends the run, the input rule broken or
// primesplit's first report that differs. Line numbers and columns stay
// out, as they move when lines go.
std::string failure_signature(const Case& named, const Expected& expected, const RunResult& yours,
                              const Verdict& verdict);
