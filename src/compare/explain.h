// Tells whether a program's run agrees with primesplit's on a case and,
// when not, what is wrong, in words a first-year student understands.
#pragma once

#include "cases.h"
#include "process.h"
#include "verdict.h"

// limits are those the program ran under, for a time-out's message.
Verdict explain(const Case& named, const Expected& expected, const RunResult& yours,
                const RunLimits& limits);
