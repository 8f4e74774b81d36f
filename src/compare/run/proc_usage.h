// What a run's processes use, read from /proc (Linux; nothing elsewhere):
// the figures of a run that has no cgroup to count them, and the waits in
// the run queue, which no cgroup v1 counts.
#pragma once

#include <sys/types.h>

#include <utility>
#include <vector>

struct ProcUsage {
  long memory_kib = 0;     // resident memory, and what the memfds they hold keep
  long tasks = 0;          // processes and threads
  double cpu_seconds = 0;  // theirs and that of the children they have reaped
  // How long each task has waited in the run queue so far, by its id.
  std::vector<std::pair<pid_t, double>> waits;
};

// program: the program's processes, whose memory, tasks, CPU time and
// waits count; helpers (the launcher, bwrap): only their CPU time counts
// (the launcher reaps the sandbox's orphans). Their waits never delay the
// program: bwrap's come before the program's clock starts, and once it
// runs neither does anything it waits for.
ProcUsage proc_usage(const std::vector<pid_t>& program, const std::vector<pid_t>& helpers);

// How long each task of pid has waited in the run queue so far, added to
// waits by its id.
void add_task_waits(pid_t pid, std::vector<std::pair<pid_t, double>>& waits);

// The resident memory of these processes, summed; those already gone count
// nothing.
long resident_kib(const std::vector<pid_t>& processes);
