#include "run/usage_watch.h"

#include <unistd.h>

#include "run/proc_usage.h"

namespace {

void account_memory(UsageWatch& watch, long kib) {
  if (kib > watch.peak_kib) watch.peak_kib = kib;
  if (watch.memory_limit_kib > 0 && kib > watch.memory_limit_kib) watch.memory_over = true;
}

void account_cpu(UsageWatch& watch, double seconds) {
  if (seconds > watch.cpu_seconds) watch.cpu_seconds = seconds;
  if (watch.cpu_limit_seconds > 0 && watch.cpu_seconds > watch.cpu_limit_seconds)
    watch.cpu_over = true;
}

void account_cgroups(UsageWatch& watch, const CgroupFigures& figures) {
  if (!watch.cgroups.memory.empty()) {
    account_memory(watch, figures.memory_kib > figures.memory_peak_kib ? figures.memory_kib
                                                                       : figures.memory_peak_kib);
    if (figures.out_of_memory) watch.memory_over = true;
  }
  if (!watch.cgroups.pids.empty() && figures.tasks_refused && watch.max_tasks > 0)
    watch.tasks_over = true;
  if (!watch.cgroups.cpu.empty()) account_cpu(watch, figures.cpu_seconds);
  if (figures.tasks_peak - watch.helper_tasks > watch.waits.most_program_tasks)
    watch.waits.most_program_tasks = figures.tasks_peak - watch.helper_tasks;
}

void account_waits(UsageWatch& watch, const ProcUsage& usage) {
  for (const auto& [task, seconds] : usage.waits) {
    auto [last, since] = watch.task_waits.try_emplace(task, 0.0, 0.0).first->second;
    if (seconds > last) {
      watch.waits.total_seconds += seconds - last;
      watch.task_waits[task].first = seconds;
    }
    if (seconds - since > watch.waits.longest_seconds)
      watch.waits.longest_seconds = seconds - since;
  }
  if (usage.tasks > watch.waits.most_program_tasks) watch.waits.most_program_tasks = usage.tasks;
}

}  // namespace

void set_up_usage_watch() { set_up_run_cgroups(); }

bool usage_sampled() {
#ifdef __linux__
  return true;
#else
  return false;
#endif
}

void start_usage_watch(UsageWatch& watch) {
  std::vector<std::pair<pid_t, double>> own;
  add_task_waits(getpid(), own);
  for (const auto& [task, seconds] : own) watch.task_waits[task] = {seconds, seconds};
  watch.own_waits = true;
}

bool enter_usage_cgroups(UsageWatch& watch, long room) {
  watch.helper_tasks = room;
  return enter_run_cgroups(watch.cgroups, watch.memory_limit_kib,
                           watch.max_tasks > 0 ? watch.max_tasks + room : 0);
}

void leave_usage_cgroups(const UsageWatch& watch) { leave_run_cgroups(watch.cgroups); }

bool move_helpers_in(UsageWatch& watch, long room, const std::vector<pid_t>& helpers) {
  watch.helper_tasks = room;
  // The CPU time they had before is not this run's: the launcher's holds
  // that of the programs it reaped.
  watch.helpers_cpu_before = proc_usage({}, helpers).cpu_seconds;
  if (!make_run_cgroups(watch.cgroups, watch.memory_limit_kib,
                        watch.max_tasks > 0 ? watch.max_tasks + room : 0))
    return true;
  bool moved = true;
  for (pid_t helper : helpers) moved = move_into_run_cgroups(watch.cgroups, helper) && moved;
  if (moved) return true;
  move_helpers_out(watch, helpers);
  remove_run_cgroups(watch.cgroups);
  return false;
}

void move_helpers_out(const UsageWatch& watch, const std::vector<pid_t>& helpers) {
  if (!watch.cgroups.any()) return;
  for (pid_t helper : helpers) move_out_of_run_cgroups(watch.cgroups, helper);
}

bool sample_usage(UsageWatch& watch, const std::vector<pid_t>& program,
                  const std::vector<pid_t>& helpers) {
  if (!usage_sampled()) return false;
  ProcUsage usage = proc_usage(program, helpers);
  if (watch.own_waits) add_task_waits(getpid(), usage.waits);
  account_waits(watch, usage);
  if (watch.cgroups.any()) account_cgroups(watch, read_run_cgroups(watch.cgroups));
  // What the cgroups do not count, the processes' own figures do; the
  // files of the sandbox's tmpfs are charged to a memory cgroup.
  if (watch.cgroups.memory.empty()) account_memory(watch, usage.memory_kib + watch.files_kib);
  if (watch.cgroups.pids.empty() && watch.max_tasks > 0 && usage.tasks > watch.max_tasks)
    watch.tasks_over = true;
  if (watch.cgroups.cpu.empty()) account_cpu(watch, usage.cpu_seconds - watch.helpers_cpu_before);
  return watch.over();
}

void finish_usage_watch(UsageWatch& watch, long program_peak_kib, double program_cpu_seconds) {
  account_memory(watch, program_peak_kib);
  account_cpu(watch, program_cpu_seconds);
  if (!watch.cgroups.any()) return;
  account_cgroups(watch, read_run_cgroups(watch.cgroups));
  remove_run_cgroups(watch.cgroups);
}

bool starved(const RunWaits& waits, double cpu_limit_seconds) {
  if (cpu_limit_seconds <= 0) return false;
  return waits.longest_seconds > cpu_limit_seconds ||
         (waits.most_program_tasks <= 1 && waits.total_seconds > cpu_limit_seconds);
}
