// Runs one program, feeds it an input and captures its output in memory,
// within a time limit, output caps and a memory limit. A student's program
// runs through primesplit-compare-launch, in the sandbox or not; whatever
// it starts ends with its run.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "run/bwrap_sandbox.h"
#include "run/error.h"
#include "run/usage_watch.h"

// How a program is started. primesplit, trusted, starts directly; a
// student's program through the launcher, whose report gives the program's
// own figures, in the sandbox when there is one; run by root, as uid.
struct Isolation {
  bool trusted = true;
  const Sandbox* sandbox = nullptr;
  uid_t uid = 0;         // 0: as this tool's own user
  std::string launcher;  // primesplit-compare-launch, for a program not trusted
  // "NAME=value" for the launcher and the program (program_environment.h);
  // a trusted run keeps this tool's.
  std::vector<std::string> environment;
  // Other runs go on as uid at the same time (a pool's): a run is then
  // contained without killing every process of uid.
  bool uid_shared = false;
};

struct RunLimits {
  double seconds;          // CPU time of all its processes together; 0 means none
  std::size_t stdout_cap;  // more bytes than this stop the program
  std::size_t stderr_cap;
  long memory_kib = 0;  // all its processes together; 0 means none
  Isolation isolation = {};
  double wall_seconds = 0;  // the wall-clock limit; 0: twice seconds
  long max_tasks = 0;       // its processes and threads together; 0 means none
};

// The wall-clock limit of a run: a program that waits uses no CPU time.
double wall_limit(const RunLimits& limits);

// Why a run ended, decided once, in this order of precedence.
enum class Ending {
  exec_failed,      // the program could not be started: exec_errno says why
  sandbox_failure,  // the sandbox around the program failed, not the program
  timed_out,        // still running at the wall-clock limit
  cpu_limit,        // used more CPU time than allowed
  output_cap,       // printed more than a cap on the stream capped
  task_limit,       // started more processes or threads than allowed
  memory_limit,     // used more memory than allowed
  signalled,        // a signal ended it: signal
  exited,           // it called exit(): status
};

enum class Stream { out, err };

struct RunResult {
  Ending ending = Ending::exited;
  // How the main process ended, also after a time-out or a cap stopped it:
  // signal is 0 when it exited with status.
  int status = 0;
  int signal = 0;
  int exec_errno = 0;           // exec_failed: why
  Stream capped = Stream::out;  // output_cap: which stream
  std::string sandbox_error;    // sandbox_failure: what bwrap said
  std::string out;
  std::string err;
  double wall_seconds = 0;
  double cpu_seconds = 0;  // of all its processes, the measure of the CPU-time limit
  long peak_kib = 0;       // the measure of the memory limit (usage_watch.h)
  RunWaits waits;          // in the run queue, of the run's tasks
};

// A run that timed out on the wall clock while the machine kept its tasks
// waiting to run (starved, usage_watch.h): the time-out says nothing of
// the program.
bool run_starved(const RunResult& result, const RunLimits& limits);

// Catches SIGINT, SIGTERM and SIGCHLD; ignores SIGPIPE. Call once.
void install_signal_handlers();

// In a worker process of a class run, before its first run: what a run
// needs of its own. The wake-up pipe inherited is shared with the parent
// and every other worker, any of which could take this one's wake-ups.
void become_worker();

// Runs path with one argument or none. Fails, with a set-up error that
// gives the system's reason, only when this tool cannot set the run up (no
// pipe, no process); a program that cannot be started is
// Ending::exec_failed. A run stopped by stop_signal() returns at once with
// every process it started killed.
OrError<RunResult> run_program(const std::string& path, std::string_view input,
                               const RunLimits& limits, const char* argument = nullptr);
