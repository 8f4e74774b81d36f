// The programs of a command line graded: one in this process, reported as
// it goes; several, a class, each in a worker process of its own (-j at
// once), reported in the order given. Each program runs in its own sandbox,
// or contained without one.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"
#include "grade/grade_program.h"
#include "report/reporter.h"
#include "run/error.h"

struct GradingOutcome {
  bool any_failed = false;
  // "PROGRAM not graded: why", one for each program that could not be run.
  std::vector<std::string> not_graded;
  // A line for each program with checks the machine was too busy to grade.
  std::vector<std::string> too_busy;
  Error first_error;  // one program: the error that kept it from being graded
};

// The one program of options. With a gradebook or JSON, one that cannot be
// graded still gets its row and its entry through entries, and goes into
// outcome; otherwise its error fails the call, as a stop always does.
OrError<void> grade_one(const Options& options, const std::string& reference, AnsweredCases& cases,
                        Reporter& reporter, Reporter& entries, GradingOutcome& outcome);

// Every program of options. One that cannot be run is reported as not
// graded and the others still are; fails on a stop, or with a set-up error
// (no sandbox here, no worker process) before or instead of the reports.
OrError<void> grade_class(const Options& options, const std::string& reference,
                          AnsweredCases& cases, Reporter& reporter, GradingOutcome& outcome);
