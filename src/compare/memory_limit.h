// The memory limit (-m) on a run: all of the program's processes together.
// On Linux their resident memory is summed from /proc every few tens of
// milliseconds and a run over the limit is killed; elsewhere the
// program's peak is compared after the run. An address-space limit would
// break programs built with AddressSanitizer, which reserve a large shadow.
#pragma once

#include <sys/types.h>

#include <vector>

// How often a run's memory is sampled, where it is sampled.
constexpr int memory_sample_milliseconds = 20;

struct MemoryWatch {
  long limit_kib = 0;  // 0: none
  long peak_kib = 0;   // the largest sum seen, or the program's own peak
  bool over = false;   // the run used more than the limit
};

// Whether this system can sum a run's memory while it runs.
bool memory_sampled();

// The resident memory of these processes, summed; those already gone count
// nothing.
long resident_kib(const std::vector<pid_t>& processes);

// Takes a sample of the run's processes; true once they are over the limit.
bool sample_memory(MemoryWatch& watch, const std::vector<pid_t>& processes);

// After the run, the main process's own peak (from its rusage), which a
// short run may reach between two samples.
void add_program_peak(MemoryWatch& watch, long program_peak_kib);

// How the man page names the measure in force on this system.
const char* memory_measure_name();
