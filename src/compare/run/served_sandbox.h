// The one bwrap that serves a process's sandboxed runs of one program, one
// after another (Linux): started on the first run, with the launcher in
// --serve mode as its first process, reused while the runs have the same
// sandbox, uid and environment, thrown away (bwrap killed and reaped) at
// the first doubt. The launcher cleans it after each run
// (sandbox_cleaning.h), so that each starts as in a bwrap of its own. The
// process that started it owns it: a fork's copy is never used.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "run/bwrap_sandbox.h"

// bwrap, this tool's child, and the launcher, its child.
struct ServedHelpers {
  pid_t bwrap = 0;
  pid_t launcher = 0;
};

// This process's sandbox for a run of sandbox as uid with environment:
// the one it has, or one started now (within setup_seconds, waiting for
// the launcher's ready). False where there can be none (not Linux, a
// /proc that is not this namespace's, a start that failed): the run then
// makes a sandbox of its own, as it would without serving.
bool take_served_sandbox(const Sandbox& sandbox, uid_t uid,
                         const std::vector<std::string>& environment, double setup_seconds,
                         ServedHelpers& helpers);

// One run to the launcher: the program (its path as the sandbox shows it)
// with its argument or none, and the run's pipe ends, which the launcher
// takes copies of. False when it could not be sent (the sandbox is then
// thrown away).
struct ServedRun {
  std::string path;
  const char* argument = nullptr;
  uid_t uid = 0;
  long max_tasks = 0;
  int in = -1, out = -1, err = -1, records = -1;
};
bool send_served_run(const ServedRun& run);

// bwrap and the launcher of this process's served sandbox, or none: every
// run spares them.
std::vector<pid_t> served_sandbox_helpers();

// Throws this process's served sandbox away, if it has one; the next
// sandboxed run starts another.
void end_served_sandbox();
