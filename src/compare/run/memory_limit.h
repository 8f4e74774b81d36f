// The memory limit (-m) on a run: all of the program's processes together.
// Where a cgroup v2 with the memory controller is delegated to this tool,
// each run gets a cgroup of its own whose memory.max the kernel enforces;
// elsewhere on Linux the run's resident memory is summed from /proc every
// few tens of milliseconds and a run over the limit is killed; on macOS
// the program's peak is compared after the run. An address-space limit
// would break programs built with AddressSanitizer, which reserve a large
// shadow.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

constexpr std::size_t mebibyte = std::size_t{1} << 20;

// How often a run's memory is sampled, where it is sampled.
constexpr int memory_sample_milliseconds = 20;

struct MemoryWatch {
  long limit_kib = 0;  // 0: none
  long peak_kib = 0;   // the largest figure seen, or the program's own peak
  bool over = false;   // the run used more than the limit
  std::string cgroup;  // the run's cgroup directory, when it has one
};

// Once at start (Linux): takes the cgroup delegated to this tool, if there
// is one with the memory controller, for the runs' cgroups. Without one,
// the memory is sampled.
void set_up_memory_cgroup();

// Whether this system can measure a run's memory while it runs.
bool memory_sampled();

// Before starting a run: its cgroup, with the limit, and this process in it
// so that what it starts is born there. False (and nothing changed) where
// there is no cgroup to use; then leave_run_cgroup is not needed.
bool enter_run_cgroup(MemoryWatch& watch);

// Right after starting the run: this process back in its own cgroup.
void leave_run_cgroup();

// The resident memory of these processes, summed; those already gone count
// nothing.
long resident_kib(const std::vector<pid_t>& processes);

// Takes a sample (of the run's cgroup, or of these processes); true once
// the run is over the limit.
bool sample_memory(MemoryWatch& watch, const std::vector<pid_t>& processes);

// After the run, with all its processes reaped: the main process's own peak
// (from its rusage), which a short run may reach between two samples, and
// the cgroup's peak and OOM kills; the run's cgroup is removed.
void finish_memory_watch(MemoryWatch& watch, long program_peak_kib);

// What /proc/self/cgroup and /proc/self/mountinfo say: the directory of
// this process's cgroup v2, or "" when it is on none.
std::string cgroup_directory(const std::string& proc_self_cgroup, const std::string& mountinfo);
