// The cgroups a run is born in, where this system gives the tool any: a
// cgroup v2 delegated to it (memory, and pids where delegated too; every
// v2 cgroup counts its CPU time), else, when it runs as root, cgroup v1's
// memory, pids and cpuacct hierarchies, wherever they are mounted. The
// kernel then counts all of the run's memory and tasks and its CPU time,
// and enforces the memory and task limits.
#pragma once

#include <sys/types.h>

#include <string>

// Once at start (Linux): finds the cgroups the runs can have. Elsewhere,
// or where there are none, the runs get none.
void set_up_run_cgroups();

// A run's cgroups: the directory whose files count each figure, or "".
struct RunCgroups {
  std::string memory, pids, cpu;
  bool v2 = false;  // all three the same directory of the unified hierarchy
  bool any() const { return !memory.empty() || !pids.empty() || !cpu.empty(); }
};

// Before starting a run: its cgroups, with the limits (0: none), and this
// process in them, so that what it starts is born there. False (and
// nothing changed) where there is none; else leave_run_cgroups after the
// start, remove_run_cgroups once the run's processes are reaped.
bool enter_run_cgroups(RunCgroups& run, long memory_limit_kib, long max_tasks);
void leave_run_cgroups(const RunCgroups& run);
void remove_run_cgroups(RunCgroups& run);

// The same for processes that are there already (a served sandbox's
// bwrap and launcher): the cgroups made without this process in them,
// then pid moved in, and out again to where this tool's own processes are.
// The memory they had is not moved with them.
bool make_run_cgroups(RunCgroups& run, long memory_limit_kib, long max_tasks);
bool move_into_run_cgroups(const RunCgroups& run, pid_t pid);
void move_out_of_run_cgroups(const RunCgroups& run, pid_t pid);

struct CgroupFigures {
  long memory_kib = 0;         // now
  long memory_peak_kib = 0;    // the most since the run began, where the kernel keeps it
  bool out_of_memory = false;  // the kernel killed a task of the run at the memory limit
  bool tasks_refused = false;  // the kernel refused a fork or a thread at the task limit
  long tasks_peak = 0;         // the most tasks at once, where the kernel keeps it
  double cpu_seconds = 0;      // of all its tasks, those ended too
};

CgroupFigures read_run_cgroups(const RunCgroups& run);

// SIGKILL to every process in the run's cgroups.
void kill_run_cgroups(const RunCgroups& run);

// What /proc/self/cgroup and /proc/self/mountinfo say: the directory of
// this process's cgroup v2, or "" when it is on none.
std::string cgroup_directory(const std::string& proc_self_cgroup, const std::string& mountinfo);

// The same for cgroup v1: this process's directory in the hierarchy that
// holds controller (memory, pids, cpuacct), or "" when none is mounted.
std::string cgroup_v1_directory(const std::string& proc_self_cgroup, const std::string& mountinfo,
                                const std::string& controller);
