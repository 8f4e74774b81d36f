// Grades one program: runs it on cases whose answers are known, explains
// each run and tells a reporter, stopping at the first failure unless asked
// to go on. Live and frozen runs share it; a class run calls it once per
// worker process, since the state of a run (its process group) is the
// process's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cases.h"
#include "error.h"
#include "process.h"
#include "report.h"

// The cases of a run, all named from the start and answered in order, each
// once: all at hand for a frozen set, round by round for a live run.
class AnsweredCases {
 public:
  virtual ~AnsweredCases() = default;
  virtual std::size_t size() const = 0;
  virtual const std::string& name(std::size_t i) const = 0;
  // Case i with its answer; fails with a set-up error or a stop.
  virtual bool answer(std::size_t i, Answered& answered, Error& error) = 0;
};

// A frozen set's cases, read beforehand.
class FrozenCases final : public AnsweredCases {
 public:
  explicit FrozenCases(std::vector<Answered> cases) : cases_(std::move(cases)) {}
  std::size_t size() const override { return cases_.size(); }
  const std::string& name(std::size_t i) const override { return cases_[i].named.name; }
  bool answer(std::size_t i, Answered& answered, Error&) override {
    answered = cases_[i];
    return true;
  }

 private:
  std::vector<Answered> cases_;
};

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
};

// Fills result and tells reporter from program_begin to program_end. Fails
// with a set-up error or a stop; when the program itself cannot be started,
// reporter.abort is told first.
bool grade(const std::string& program, AnsweredCases& cases, const GradeOptions& options,
           Reporter& reporter, ProgramResult& result, Error& error);
