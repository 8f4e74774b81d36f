// Grades one program: runs it on cases whose answers are known, explains
// each run and tells a reporter, stopping at the first failure unless asked
// to go on. Live and frozen runs share it; a class run calls it once per
// worker process. The runs go through a runner, several at once where it
// has the slots, and are told in the order of the cases as one at a time
// would have told them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "grade/cases.h"
#include "grade/results.h"
#include "run/error.h"
#include "run/run_program.h"
#include "run/runner.h"

struct GradeOptions {
  double limit_seconds = 10;     // -t
  bool keep_going = false;       // -k
  std::string reference;         // named in the report
  long memory_mib = 0;           // -m; 0 means none
  Isolation isolation;           // the sandbox, or how to run without one
  std::size_t max_timeouts = 3;  // --max-timeouts: the rest is not run after so many; 0: no end
  // primesplit can answer new inputs (a live or -i run, not a frozen set),
  // so the first failure is shrunk.
  bool shrink = false;
  double wall_seconds = 0;  // --wall-time; 0: twice limit_seconds
  long max_tasks = 0;       // --max-processes; 0 means none
};

// A check whose run the machine starved (run_starved) is run again once;
// starved twice, it is not graded, counts toward max_timeouts and is no
// failure.
//
// Fills result and tells reporter from program_begin to program_end. Fails
// with a set-up error or a stop; when the program itself cannot be started,
// reporter.abort is told first. The run stops at the first failure in the
// order of the cases: the runs after it still under way are stopped and
// count nothing; the first failure is shrunk once every run before it has
// ended, alone. The runner is left with no run under way.
OrError<void> grade(const std::string& program, AnsweredCases& cases, const GradeOptions& options,
                    Runner& runner, Reporter& reporter, ProgramResult& result);
