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

class Runner {
 public:
  virtual ~Runner() = default;
  // How many runs may be under way at once, at least 1.
  virtual std::size_t slots() const = 0;
  // Starts a run, tagged so that its result can be told apart; the caller
  // keeps fewer than slots() under way. Fails with a set-up error.
  virtual bool start(std::size_t tag, const RunRequest& request, Error& error) = 0;
  // Waits for a run under way to end: its result, or the system's reason
  // in system_error when this tool could not set it up (no pipe, no
  // process). Fails on a stop (stop_signal), or with a set-up error when
  // the runner itself breaks.
  virtual bool next(std::size_t& tag, RunResult& result, std::string& system_error,
                    Error& error) = 0;
  // Ends every run under way; their results are never handed back.
  virtual void cancel() = 0;
};

// Runs each run in this process when it is collected: today's behaviour,
// with -j 1 and wherever the pool is not wanted.
class SerialRunner final : public Runner {
 public:
  std::size_t slots() const override { return 1; }
  bool start(std::size_t tag, const RunRequest& request, Error& error) override;
  bool next(std::size_t& tag, RunResult& result, std::string& system_error, Error& error) override;
  void cancel() override { pending_ = false; }

 private:
  bool pending_ = false;
  std::size_t tag_ = 0;
  RunRequest request_;
};

// One run alone, started and waited for; nothing else may be under way.
bool run_alone(Runner& runner, const RunRequest& request, RunResult& result,
               std::string& system_error, Error& error);
