// What primesplit-compare-launch and the checker say to each other. The
// launcher starts the program as a child of its own, so that the program's
// wait status, rusage and peak memory are its own (a process started
// straight from the checker inherits the checker's peak memory, even
// through posix_spawn), and sends them back as fixed-size records on a
// pipe: inside the sandbox, bwrap's exit status cannot tell a death by
// signal from an exit with 128 + N, nor its own failure from an exit 1.
#pragma once

#include <sys/types.h>

#include <cstdint>

// The launcher's descriptors, set up by whoever starts it: 0 and 1 are the
// program's, 2 is for the launcher's and bwrap's own complaints.
constexpr int launch_program_stderr_fd = 3;  // becomes the program's 2
constexpr int launch_status_fd = 4;          // the records below

enum class LaunchEvent : std::int32_t {
  ready = 1,        // the launcher runs: the sandbox, if any, is made
  exec_failed = 2,  // value: the errno of starting the program
  started = 3,      // value: the program's pid, as the launcher sees it
  ended = 4,        // value: the raw wait status; the figures below
  files = 5,        // peak_kib: what the sandbox's writable file systems hold now
};

struct LaunchRecord {
  LaunchEvent event;
  std::int32_t value;
  std::int64_t user_microseconds;
  std::int64_t system_microseconds;
  std::int64_t peak_kib;
  std::int64_t wall_microseconds;  // from starting the program to its end
};

constexpr const char* launcher_name = "primesplit-compare-launch";
// Options of the launcher, before the program's path.
// --uid N: run the program as uid N (and gid N, no other groups); the
// launcher, root, keeps its own rights.
constexpr const char* launch_as_uid = "--uid";
constexpr const char* launch_probe = "--probe";
// Inside the sandbox only, whose user namespace is the program's own:
// RLIMIT_NPROC for the program, so that it may have N tasks (the next
// argument) besides the launcher.
constexpr const char* launch_max_tasks = "--max-tasks";
// Inside the sandbox only: files records while the program runs.
constexpr const char* launch_watch_files = "--watch-files";
// How often the launcher measures the sandbox's file systems.
constexpr int launch_files_milliseconds = 20;
