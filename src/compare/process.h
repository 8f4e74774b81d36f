// Runs one program as a child in its own process group, feeds it an input
// and captures its output in memory, within a time limit and output caps.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct RunLimits {
  double seconds;          // time limit; 0 means none
  std::size_t stdout_cap;  // more bytes than this stop the program
  std::size_t stderr_cap;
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
  double wall_seconds = 0;
  double cpu_seconds = 0;
  long peak_kib = 0;
};

// Catches SIGINT, SIGTERM and SIGCHLD; ignores SIGPIPE. Call once.
void install_signal_handlers();

// The signal (SIGINT or SIGTERM) that asked this process to stop, or 0.
int stop_signal();

// Runs path with one argument or none. A run stopped by stop_signal()
// returns at once with its process group killed.
RunResult run_program(const std::string& path, std::string_view input, const RunLimits& limits,
                      const char* argument = nullptr);
