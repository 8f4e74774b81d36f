// Runs one program through primesplit-compare-launch, in the sandbox or
// not, feeds it an input and captures its output in memory, within a time
// limit, output caps and a memory limit; whatever it starts ends with it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sandbox.h"

// How a program is started. primesplit, trusted, starts directly; a
// student's program through the launcher, whose report gives the program's
// own figures, in the sandbox when there is one, else as nobody when this
// tool runs as root.
struct Isolation {
  bool trusted = true;
  const Sandbox* sandbox = nullptr;
  bool as_nobody = false;
};

struct RunLimits {
  double seconds;          // time limit; 0 means none
  std::size_t stdout_cap;  // more bytes than this stop the program
  std::size_t stderr_cap;
  long memory_kib = 0;  // all its processes together; 0 means none
  Isolation isolation = {};
};

struct RunResult {
  std::string out;
  std::string err;
  int start_errno = 0;  // nonzero: the program could not be started
  bool exited = false;  // ended by exit(): status holds its status
  int status = 0;
  int signal = 0;  // the signal that ended it, when not exited
  bool timed_out = false;
  bool too_much_stdout = false;
  bool too_much_stderr = false;
  bool over_memory = false;
  // The sandbox could not be made, or ended without the program's status;
  // bwrap's words, never the program's verdict.
  bool sandbox_failed = false;
  std::string sandbox_error;
  double wall_seconds = 0;
  double cpu_seconds = 0;
  long peak_kib = 0;
};

// Set once at start: the path of primesplit-compare-launch.
void set_launcher(const std::string& path);

// Catches SIGINT, SIGTERM and SIGCHLD; ignores SIGPIPE. Call once.
void install_signal_handlers();

// The signal (SIGINT or SIGTERM) that asked this process to stop, or 0.
int stop_signal();

// Runs path with one argument or none. A run stopped by stop_signal()
// returns at once with its process group killed.
RunResult run_program(const std::string& path, std::string_view input, const RunLimits& limits,
                      const char* argument = nullptr);
