#include "run/proc_usage.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace {

long page_kib() {
  static const long kib = sysconf(_SC_PAGESIZE) / 1024;
  return kib;
}

double tick_seconds() {
  static const double seconds = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  return seconds;
}

std::string proc(pid_t pid) { return "/proc/" + std::to_string(pid); }

// The numbered entries of a /proc directory (tasks, descriptors).
std::vector<std::string> numbered_entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* handle = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(handle))
      if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') names.push_back(entry->d_name);
    closedir(handle);
  }
  return names;
}

struct StatFields {
  double cpu_seconds = 0;  // utime, stime, cutime, cstime
  long threads = 0;
};

// /proc/PID/stat: the fields after the command's closing parenthesis.
[[maybe_unused]] bool read_stat(pid_t pid, StatFields& fields) {
  char buffer[1024];
  FILE* file = std::fopen((proc(pid) + "/stat").c_str(), "r");
  if (!file) return false;
  std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  buffer[got] = '\0';
  const char* after = std::strrchr(buffer, ')');
  // ") S 4 5 ...": the state (field 3), then the numbers from field 4.
  if (!after || std::strlen(after) < 4) return false;
  const char* at = after + 3;
  long long field[21] = {};
  for (int number = 4; number <= 20; ++number) {
    char* end = nullptr;
    field[number] = std::strtoll(at, &end, 10);
    if (end == at) return false;
    at = end;
  }
  // utime, stime, cutime, cstime; num_threads.
  fields.cpu_seconds =
      static_cast<double>(field[14] + field[15] + field[16] + field[17]) * tick_seconds();
  fields.threads = static_cast<long>(field[20]);
  return true;
}

}  // namespace

// From the second field of each task's schedstat (nanoseconds).
void add_task_waits(pid_t pid, std::vector<std::pair<pid_t, double>>& waits) {
#ifdef __linux__
  std::string tasks = proc(pid) + "/task/";
  for (const std::string& task : numbered_entries(tasks)) {
    FILE* file = std::fopen((tasks + task + "/schedstat").c_str(), "r");
    if (!file) continue;
    unsigned long long ran = 0, waited = 0;
    if (std::fscanf(file, "%llu %llu", &ran, &waited) == 2)
      waits.emplace_back(static_cast<pid_t>(std::atol(task.c_str())),
                         static_cast<double>(waited) * 1e-9);
    std::fclose(file);
  }
#else
  (void)pid;
  (void)waits;
#endif
}

namespace {

// What the memfds among pid's descriptors hold, each file counted once
// over the whole run (seen holds those counted).
[[maybe_unused]] long memfd_kib(pid_t pid, std::set<std::pair<dev_t, ino_t>>& seen) {
  long total = 0;
  std::string fds = proc(pid) + "/fd/";
  for (const std::string& fd : numbered_entries(fds)) {
    char target[64];
    ssize_t length = readlink((fds + fd).c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    target[length] = '\0';
    struct stat info {};
    if (std::strncmp(target, "/memfd:", 7) != 0 || stat((fds + fd).c_str(), &info) != 0) continue;
    if (seen.insert({info.st_dev, info.st_ino}).second)
      total += static_cast<long>(info.st_blocks / 2);  // 512-byte blocks
  }
  return total;
}

}  // namespace

long resident_kib(const std::vector<pid_t>& processes) {
  long total = 0;
  for (pid_t pid : processes) {
    if (FILE* file = std::fopen((proc(pid) + "/statm").c_str(), "r")) {
      long size = 0, resident = 0;
      if (std::fscanf(file, "%ld %ld", &size, &resident) == 2) total += resident * page_kib();
      std::fclose(file);
    }
  }
  return total;
}

ProcUsage proc_usage(const std::vector<pid_t>& program, const std::vector<pid_t>& helpers) {
  ProcUsage usage;
#ifdef __linux__
  std::set<std::pair<dev_t, ino_t>> memfds;
  usage.memory_kib = resident_kib(program);
  for (pid_t pid : program) {
    StatFields fields;
    if (read_stat(pid, fields)) {
      usage.cpu_seconds += fields.cpu_seconds;
      usage.tasks += fields.threads;
    }
    usage.memory_kib += memfd_kib(pid, memfds);
    add_task_waits(pid, usage.waits);
  }
  for (pid_t pid : helpers) {
    StatFields fields;
    if (read_stat(pid, fields)) usage.cpu_seconds += fields.cpu_seconds;
  }
#else
  (void)program;
  (void)helpers;
#endif
  return usage;
}
