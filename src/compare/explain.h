// Tells whether a program's run agrees with primesplit's on a check and,
// when not, what is wrong, in words a first-year student understands.
#pragma once

#include <string>
#include <vector>

#include "checks.h"
#include "process.h"

struct Verdict {
  bool passed = true;
  std::string kind;                  // "wrong output", "crashed with ...", ...
  std::vector<std::string> details;  // lines that show it
};

struct ExplainStyle {
  bool colour;           // ANSI colours for a terminal
  double limit_seconds;  // the -t limit, for a time-out's message
  long memory_mib = 0;   // the -m limit, for its kind
};

Verdict explain(const Check& check, const Expected& expected, const RunResult& yours,
                const ExplainStyle& style);

// A string in double quotes with every invisible byte escaped (\r, \t, \0,
// \xNN), so that spaces at the end and binary output show.
std::string quoted(const std::string& text);
