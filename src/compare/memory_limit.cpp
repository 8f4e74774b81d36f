#include "memory_limit.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

void account(MemoryWatch& watch, long kib) {
  if (kib > watch.peak_kib) watch.peak_kib = kib;
  if (watch.limit_kib > 0 && kib > watch.limit_kib) watch.over = true;
}

long page_kib() {
  static const long kib = sysconf(_SC_PAGESIZE) / 1024;
  return kib;
}

}  // namespace

bool memory_sampled() {
#ifdef __linux__
  return true;
#else
  return false;
#endif
}

long resident_kib(const std::vector<pid_t>& processes) {
  long total = 0;
  for (pid_t pid : processes) {
    std::string path = "/proc/" + std::to_string(pid) + "/statm";
    if (FILE* file = std::fopen(path.c_str(), "r")) {
      long size = 0, resident = 0;
      if (std::fscanf(file, "%ld %ld", &size, &resident) == 2) total += resident * page_kib();
      std::fclose(file);
    }
  }
  return total;
}

bool sample_memory(MemoryWatch& watch, const std::vector<pid_t>& processes) {
  if (memory_sampled()) account(watch, resident_kib(processes));
  return watch.over;
}

void add_program_peak(MemoryWatch& watch, long program_peak_kib) {
  account(watch, program_peak_kib);
}

const char* memory_measure_name() {
  return memory_sampled() ? "summed resident memory, sampled" : "peak after the run";
}
