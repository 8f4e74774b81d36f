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

// The runs a class's workers may start beyond one each, shared as make's
// jobserver shares its jobs: a pipe holding a byte for each, taken (without
// waiting) from take and given back to give.
struct Tokens {
  int take = -1;  // non-blocking
  int give = -1;
};

class RunPool final : public Runner {
 public:
  // Up to slots processes, each forked on first need. A pool serves one
  // program: a run that is not trusted runs under isolation, the slot's
  // copy of it (a sandbox it points to included) made with the slot.
  // With tokens, one run is always this pool's and each further one holds
  // a token while it runs. Run by root, slot_uids holds a uid for each
  // slot (at least slots of them), which its runs run as; without them the
  // slots share isolation's uid.
  explicit RunPool(std::size_t slots, Isolation isolation = {}, Tokens tokens = {},
                   std::vector<uid_t> slot_uids = {});
  ~RunPool() override;
  RunPool(const RunPool&) = delete;
  RunPool& operator=(const RunPool&) = delete;

  std::size_t slots() override;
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
    uid_t uid = 0;  // what its runs run as
    std::size_t tag = 0;
    std::string bytes;  // a result not read whole yet
  };
  OrError<void> fork_slot();
  void end_slot(std::size_t i);
  std::size_t busy() const;
  void give_back_tokens();

  std::size_t most_;
  Isolation isolation_;
  std::vector<uid_t> slot_uids_;
  Tokens tokens_;
  std::size_t held_ = 0;  // tokens taken
  std::vector<Slot> slots_;
};
