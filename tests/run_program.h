// Runs an executable as a child process with a given argument vector and
// standard input, and captures everything it shows the outside world.
#pragma once

#include <string>
#include <vector>

struct RunResult {
  std::string out;
  std::string err;
  int status;                // exit status, or 128 + signal number
  long long input_consumed;  // bytes of standard input the child read
  double seconds;            // wall-clock time from start to exit
  long max_rss_kb;           // the child's peak resident memory
};

// argv is passed as given (argv[0] included; empty means no arguments at
// all). stdout_path, when set, replaces the captured standard output, for
// example with /dev/full.
RunResult run_program(const std::string& path, const std::vector<std::string>& argv,
                      const std::string& input, const char* stdout_path = nullptr);
