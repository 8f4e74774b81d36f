// What grading runs programs through: a runner takes runs, at most slots()
// at once, and hands back each result when it ends, in any order. The
// serial runner here runs each in this process, one at a time; the pool
// (run_pool.h) runs them in processes of its own; a unit test's fake
// answers them without any process.
#pragma once

#include <cstddef>
#include <string>

#include "run/error.h"
#include "run/run_program.h"

// One run: a program with one argument or none, fed input.
struct RunRequest {
  std::string path;
  std::string input;
  RunLimits limits;
  std::string argument;  // "" for none
};

// A run that has ended, under the tag it was started with: its result, or
// the set-up error of a run this tool could not set up (no pipe, no
// process), as run_program gives it.
struct Finished {
  std::size_t tag;
  OrError<RunResult> run;
};

class Runner {
 public:
  virtual ~Runner() = default;
  // How many runs may be under way at once now, at least 1; a runner that
  // shares its processors with others may give more when it asks again.
  virtual std::size_t slots() = 0;
  // Starts a run; the caller keeps at most slots() under way. Fails with a
  // set-up error.
  virtual OrError<void> start(std::size_t tag, const RunRequest& request) = 0;
  // Waits for a run under way to end. Fails on a stop (stop_signal), or
  // with a set-up error when the runner itself breaks.
  virtual OrError<Finished> next() = 0;
  // Ends every run under way; their results are never handed back.
  virtual void cancel() = 0;
};

// Runs each run in this process when it is collected: one at a time, with
// -j 1 and wherever no pool is wanted.
class SerialRunner final : public Runner {
 public:
  std::size_t slots() override { return 1; }
  OrError<void> start(std::size_t tag, const RunRequest& request) override;
  OrError<Finished> next() override;
  void cancel() override { pending_ = false; }

 private:
  bool pending_ = false;
  std::size_t tag_ = 0;
  RunRequest request_;
};

// One run alone, started and waited for; nothing else may be under way.
OrError<Finished> run_alone(Runner& runner, const RunRequest& request);
