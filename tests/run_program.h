// Runs an executable as a child process with a given argument vector and
// standard input, and captures everything it shows the outside world.
#pragma once

#include <cstddef>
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

// The same with the child's address space limited to limit_bytes
// (RLIMIT_AS, as ulimit -v sets it), so that its allocations really fail.
RunResult run_program_with_memory_limit(const std::string& path,
                                        const std::vector<std::string>& argv,
                                        const std::string& input, std::size_t limit_bytes);

// The same with standard output closed, as the shell's >&- leaves it.
RunResult run_program_stdout_closed(const std::string& path, const std::vector<std::string>& argv,
                                    const std::string& input);

// The reader at the other end of a pipe on standard output, like head -c N.
struct PipeReader {
  std::size_t bytes;     // reads this many bytes (0: has gone before the child starts)
  bool sigpipe_ignored;  // the child starts with SIGPIPE ignored instead of the default
};

// The same with standard output a pipe to reader; out holds what it read.
RunResult run_program_into_pipe(const std::string& path, const std::vector<std::string>& argv,
                                const std::string& input, PipeReader reader);

// Whether the runner starts the program through another program: valgrind
// memcheck, or a launcher such as wine.
bool under_wrapper();

// The invocation name the program sees when started as path with argv: the
// given one, except under memcheck, which names the program by its path, and
// under wine, which names it by its Windows path.
std::string name_seen(const std::string& path, const std::vector<std::string>& argv);
