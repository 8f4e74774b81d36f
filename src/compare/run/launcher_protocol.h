// What primesplit-compare-launch and the checker say to each other. The
// launcher starts the program as a child of its own, so that the program's
// wait status, rusage and peak memory are its own (a process started
// straight from the checker inherits the checker's peak memory, even
// through posix_spawn), and sends them back as fixed-size records on a
// pipe: inside the sandbox, bwrap's exit status cannot tell a death by
// signal from an exit with 128 + N, nor its own failure from an exit 1.
#pragma once

#include <sys/types.h>

#include <cstddef>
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
  cleaned = 6,      // served: the sandbox is as it was before the run (value 1) or not (0)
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

// --serve: inside the sandbox only. Descriptor 4 is then a SOCK_SEQPACKET
// socket, on which the launcher says ready as above and then takes runs,
// one after another, until its end: each a ServeRequest with the program's
// path and argument after it, and by SCM_RIGHTS the run's input, output,
// program's standard error and records pipe, in that order. The records
// go as above, ended followed by cleaned, and the records pipe is closed
// once the sandbox is as it was before the run.
constexpr const char* launch_serve = "--serve";
struct ServeRequest {
  std::uint32_t uid;         // 0: as the launcher's own user
  std::int64_t max_tasks;    // 0: none
  std::uint32_t path_bytes;  // then argument_bytes more, after the path
  std::uint32_t argument_bytes;
  std::uint8_t has_argument;
  std::uint8_t watch_files;
};
// The most a request may hold, path and argument included.
constexpr std::size_t serve_request_bytes = 16384;
constexpr int serve_descriptors = 4;
