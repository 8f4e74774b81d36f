// The limits on what one run uses, all of its processes together: memory
// (-m), tasks (--max-processes) and CPU time (-t). The run's cgroups count
// them where it has any (cgroups.h), the kernel enforcing the memory and
// task limits; what they do not count is sampled from /proc every few tens
// of milliseconds (proc_usage.h), and a run over a limit is killed. On
// macOS the program's own figures are compared after the run. An
// address-space limit would break programs built with AddressSanitizer,
// which reserve a large shadow.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <vector>

#include "run/cgroups.h"

constexpr std::size_t mebibyte = std::size_t{1} << 20;

// How often a run is sampled, where it is sampled.
constexpr int usage_sample_milliseconds = 20;

// How long a run's tasks waited in the run queue, ready but not running,
// for the starvation rule.
struct RunWaits {
  double longest_seconds = 0;   // of any one task
  double total_seconds = 0;     // of all its tasks together, those ended too
  long most_program_tasks = 0;  // the most the program had at once, as far as seen
};
struct UsageWatch {
  long memory_limit_kib = 0;     // 0: none
  long max_tasks = 0;            // the program's processes and threads; 0: none
  double cpu_limit_seconds = 0;  // 0: none
  long files_kib = 0;            // what the sandbox's writable file systems hold, as last reported
  long peak_kib = 0;             // the largest figure seen, or the program's own peak
  double cpu_seconds = 0;
  RunWaits waits;
  // Each task's wait as last seen, and as it was when the run began.
  std::map<pid_t, std::pair<double, double>> task_waits;
  // This process's waits count too (start_usage_watch), while it still has
  // input to give the program.
  bool own_waits = false;
  long helper_tasks = 0;          // the run's tasks that are not the program's
  double helpers_cpu_before = 0;  // a served sandbox's helpers', when the run began
  bool memory_over = false, tasks_over = false, cpu_over = false;
  RunCgroups cgroups;
  bool over() const { return memory_over || tasks_over || cpu_over; }
};

// Once at start: the cgroups the runs can have.
void set_up_usage_watch();

// Whether this system can sample a run while it runs.
bool usage_sampled();

// Before starting a run: what this process has waited so far, since it
// serves the run (its input, its output) and its waits during the run are
// the run's.
void start_usage_watch(UsageWatch& watch);

// Before starting a run: its cgroups, with room for tasks of the run that
// are not the program's (the launcher, bwrap), and this process in them.
// False where there are none; then leave_usage_cgroups is not needed.
bool enter_usage_cgroups(UsageWatch& watch, long room);
void leave_usage_cgroups(const UsageWatch& watch);

// The same for a run in a served sandbox, whose helpers (bwrap and the
// launcher, room tasks) are there already: its cgroups made and the
// helpers moved in, so that the program is born there, and the CPU time
// they have had so far noted. False only when the
// cgroups were made but the helpers could not be moved (nothing is left
// made then); without cgroups, watch.cgroups stays empty.
bool move_helpers_in(UsageWatch& watch, long room, const std::vector<pid_t>& helpers);
// After the run, before its cgroups' processes are killed.
void move_helpers_out(const UsageWatch& watch, const std::vector<pid_t>& helpers);

// Takes a sample of the run's cgroups and of its processes; true once the
// run is over a limit.
bool sample_usage(UsageWatch& watch, const std::vector<pid_t>& program,
                  const std::vector<pid_t>& helpers);

// After the run, with all its processes reaped: the main process's own
// figures (from its rusage), which a short run may reach between two
// samples, and the cgroups' last figures; the run's cgroups are removed.
void finish_usage_watch(UsageWatch& watch, long program_peak_kib, double program_cpu_seconds);

// The machine, not the run, is to blame for a run one of whose tasks
// waited to run for longer than the CPU-time limit: all of the run's tasks
// together ran for at most that long, so they cannot have kept it waiting.
// Nor for a run of a program that never had more than one task whose
// waits, with this tool's while it still had input to give the program,
// came to more: one task cannot keep itself waiting.
bool starved(const RunWaits& waits, double cpu_limit_seconds);
