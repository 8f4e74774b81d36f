// The checks of one program in parallel: a pool of slot processes, each a
// copy of this one that runs one run at a time with run_program, as this
// process would. A slot is the subreaper of what its runs start, so that
// each run's processes stay its own and are killed and reaped there.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "run/fd.h"
#include "run/runner.h"

class RunPool final : public Runner {
 public:
  // Up to slots processes, each forked on first need. A pool serves one
  // program: a run that is not trusted runs under isolation, the slot's
  // copy of it (a sandbox it points to included) made with the slot.
  explicit RunPool(std::size_t slots, Isolation isolation = {});
  ~RunPool() override;
  RunPool(const RunPool&) = delete;
  RunPool& operator=(const RunPool&) = delete;

  std::size_t slots() const override { return most_; }
  OrError<void> start(std::size_t tag, const RunRequest& request) override;
  OrError<Finished> next() override;
  // Slots with a run under way are stopped (their runs killed and reaped)
  // and made again when needed.
  void cancel() override;

 private:
  struct Slot {
    pid_t pid = -1;
    Fd to;    // requests, to the slot
    Fd from;  // results, from it
    bool busy = false;
    std::size_t tag = 0;
    std::string bytes;  // a result not read whole yet
  };
  OrError<void> fork_slot();
  void end_slot(std::size_t i);

  std::size_t most_;
  Isolation isolation_;
  std::vector<Slot> slots_;
};
