// Grades one program: runs it on cases whose answers are known, explains
// each run and tells a reporter, stopping at the first failure unless asked
// to go on. Live and frozen runs share it; a class run calls it once per
// worker process, since the state of a run (its process group) is the
// process's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "grade/cases.h"
#include "grade/results.h"
#include "run/error.h"
#include "run/run_program.h"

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

// Runs a case as run_program does; a run the machine starved (run_starved)
// is run again once, and too_busy says whether it was starved again.
OrError<RunResult> run_fairly(const std::string& program, const std::string& input,
                              const RunLimits& limits, bool& too_busy);

// A check whose run was starved twice is not graded, counts toward
// max_timeouts and is no failure.
//
// Fills result and tells reporter from program_begin to program_end. Fails
// with a set-up error or a stop; when the program itself cannot be started,
// reporter.abort is told first.
OrError<void> grade(const std::string& program, AnsweredCases& cases, const GradeOptions& options,
                    Reporter& reporter, ProgramResult& result);
