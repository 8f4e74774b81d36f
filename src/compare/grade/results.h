// What grading one program comes to: a record per case, the program's
// result and its tally, and the Reporter that grading tells as it goes. The
// formats in report/ implement it; a class run's workers send the results
// to the parent (cli/worker_wire.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "grade/verdict.h"

// Why cases were not run, when the run stopped at the first failure.
extern const char* const not_run_reason;

struct CaseRecord {
  std::string name;
  bool run = true;  // false: not run, for the reason below
  Verdict verdict;
  std::vector<std::string> notes;  // after the verdict's details: where the input is
  double yours_seconds = 0;
  double reference_seconds = 0;
  long yours_peak_kib = 0;
  std::string why_not_run = not_run_reason;  // "not run: ..."
  // Not run because the machine starved it twice (too_busy_reason): it
  // says nothing of the program.
  bool too_busy = false;
};

// What a program is graded against, as a report names it.
struct ProgramRun {
  std::string program;
  std::string reference;  // the primesplit beside this tool, or ""
  std::size_t case_count = 0;
  double limit_seconds = 0;
};

// The results of one program's run, in the order of its cases.
struct ProgramResult {
  std::string error;  // when not empty, why the program could not be graded
  std::vector<CaseRecord> records;
  double yours_cpu_seconds = 0;
  long yours_peak_kib = 0;
};

struct Tally {
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t not_run = 0;
};

Tally tally(const ProgramResult& result);

// Adds counts into sum, for the totals over several programs.
inline Tally& operator+=(Tally& sum, const Tally& counts) {
  sum.passed += counts.passed;
  sum.failed += counts.failed;
  sum.not_run += counts.not_run;
  return sum;
}

// A report that is written only when a program or the run ends needs only
// those steps; the others do nothing unless overridden.
class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void start() {}
  virtual void program_begin(const ProgramRun&) {}
  // number counts the program's cases from 1.
  virtual void case_graded(const CaseRecord&, std::size_t /*number*/) {}
  virtual void program_end(const ProgramRun& run, const ProgramResult& result) = 0;
  virtual void end() {}
  // A set-up error in the middle of a program's run; nothing more follows.
  virtual void abort(const std::string&) {}
};

// Why cases were not run after so many time-outs (--max-timeouts).
std::string timeouts_reason(std::size_t timeouts);

// Why a check starved twice is not graded: the CPU time the program had
// in the wall-clock time it was given.
std::string too_busy_reason(double cpu_seconds, double wall_seconds);

// How many of a program's checks were not graded for a busy machine.
std::size_t too_busy_count(const ProgramResult& result);

// The case that failed first, or nullptr.
const CaseRecord* first_failure(const ProgramResult& result);
