// The test kit's process runner: runs an executable as a child process with
// a given argument vector and standard input, and captures everything it
// shows the outside world. The tests, the benchmark and the student
// programs of the checker's tests share it; primesplit-compare has its own
// (src/compare/process.*), which feeds input through a pipe, caps output
// and times out, where this one reads input from a file to tell how much of
// it the child consumed, and can run the child under valgrind or wine.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct ChildRun {
  std::string out;
  std::string err;
  int status;                // exit status, or 128 + signal number
  long long input_consumed;  // bytes of standard input the child read
  double seconds;            // wall-clock time from start to exit
  long max_rss_kb;           // the child's peak resident memory
};

// How the child starts; the default captures standard output into out.
// The functions below make the others.
struct ChildSetup {
  const char* stdout_path = nullptr;
  bool stdout_closed = false;
  std::optional<std::size_t> pipe_reader_bytes;
  bool sigpipe_ignored = false;
  std::size_t memory_limit = 0;  // 0 leaves the address space unlimited
};

// Standard output opened on path (for example /dev/full); out stays empty.
ChildSetup stdout_on(const char* path);

// Standard output closed, as the shell's >&- leaves it.
ChildSetup stdout_closed();

// Standard output a pipe whose reader takes reader_bytes and then closes
// its end, like head -c N (0: gone before the child starts); out holds what
// it read. The child starts with SIGPIPE ignored, or with the default.
ChildSetup stdout_into_pipe(std::size_t reader_bytes, bool sigpipe_ignored = false);

// The child's address space limited to bytes (RLIMIT_AS, as ulimit -v sets
// it), so that its allocations really fail.
ChildSetup memory_limited(std::size_t bytes);

// argv is passed as given (argv[0] included; empty means no arguments at
// all).
ChildRun run_child(const std::string& path, const std::vector<std::string>& argv,
                   const std::string& input, const ChildSetup& setup = {});

// Whether the runner starts the program through another program: valgrind
// memcheck, or a launcher such as wine.
bool under_wrapper();

// The invocation name the program sees when started as path with argv: the
// given one, except under memcheck, which names the program by its path, and
// under wine, which names it by its Windows path.
std::string name_seen(const std::string& path, const std::vector<std::string>& argv);
