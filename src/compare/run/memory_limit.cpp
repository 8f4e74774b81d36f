#include "run/memory_limit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// The delegated cgroup and this tool's own leaf in it; empty: none.
std::string delegated, own_leaf;
unsigned long run_number = 0;

void account(MemoryWatch& watch, long kib) {
  if (kib > watch.peak_kib) watch.peak_kib = kib;
  if (watch.limit_kib > 0 && kib > watch.limit_kib) watch.over = true;
}

long page_kib() {
  static const long kib = sysconf(_SC_PAGESIZE) / 1024;
  return kib;
}

std::string read_text(const std::string& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "r")) {
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
  }
  return text;
}

bool write_text(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  bool written = std::fputs(text.c_str(), file) >= 0;
  return std::fclose(file) == 0 && written;
}

bool has_word(const std::string& text, const std::string& word) {
  std::istringstream words(text);
  std::string each;
  while (words >> each)
    if (each == word) return true;
  return false;
}

// A number from a cgroup file: "max" or missing counts as none.
long kib_in(const std::string& path) {
  std::string text = read_text(path);
  return text.empty() || text[0] < '0' || text[0] > '9' ? 0 : std::atol(text.c_str()) / 1024;
}

long oom_kills(const std::string& cgroup) {
  std::istringstream events(read_text(cgroup + "/memory.events"));
  std::string key;
  long value = 0;
  while (events >> key >> value)
    if (key == "oom_kill") return value;
  return 0;
}

}  // namespace

std::string cgroup_directory(const std::string& proc_self_cgroup, const std::string& mountinfo) {
  std::istringstream groups(proc_self_cgroup), mounts(mountinfo);
  std::string line, path;
  while (std::getline(groups, line))
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  if (path.empty()) return "";
  while (std::getline(mounts, line)) {
    // "ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS... - TYPE SOURCE ..."
    std::size_t dash = line.find(" - ");
    if (dash == std::string::npos || line.compare(dash + 3, 8, "cgroup2 ") != 0) continue;
    std::istringstream fields(line.substr(0, dash));
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    // A cgroup namespace shows its root as "/"; path is relative to it.
    if (root != "/") continue;
    return path == "/" ? point : point + path;
  }
  return "";
}

// Elsewhere than on Linux there is no /proc to read, hence no cgroup.
void set_up_memory_cgroup() {
  std::string dir =
      cgroup_directory(read_text("/proc/self/cgroup"), read_text("/proc/self/mountinfo"));
  if (dir.empty() || !has_word(read_text(dir + "/cgroup.controllers"), "memory") ||
      access((dir + "/cgroup.procs").c_str(), W_OK) != 0)
    return;
  // A cgroup that hands its controllers to children holds no process: this
  // tool moves into a leaf of its own first.
  std::string leaf = dir + "/primesplit-compare-" + std::to_string(getpid());
  if (mkdir(leaf.c_str(), 0755) != 0) return;
  if (!write_text(leaf + "/cgroup.procs", "0")) {
    rmdir(leaf.c_str());
    return;
  }
  if (!has_word(read_text(dir + "/cgroup.subtree_control"), "memory") &&
      !write_text(dir + "/cgroup.subtree_control", "+memory")) {
    write_text(dir + "/cgroup.procs", "0");  // others live there: give it back
    rmdir(leaf.c_str());
    return;
  }
  delegated = dir;
  own_leaf = leaf;
}

bool memory_sampled() {
#ifdef __linux__
  return true;
#else
  return false;
#endif
}

bool enter_run_cgroup(MemoryWatch& watch) {
  if (delegated.empty()) return false;
  // Named by the process too: a class run's workers share the leaf.
  std::string run =
      own_leaf + "-run-" + std::to_string(getpid()) + "-" + std::to_string(++run_number);
  if (mkdir(run.c_str(), 0755) != 0) return false;
  std::string limit = watch.limit_kib > 0 ? std::to_string(watch.limit_kib * 1024) : "max";
  // No swap, or a run over the limit would swap instead of ending; the
  // whole run is killed at once, not one process of it.
  write_text(run + "/memory.swap.max", "0");
  write_text(run + "/memory.oom.group", "1");
  if (!write_text(run + "/memory.max", limit) || !write_text(run + "/cgroup.procs", "0")) {
    rmdir(run.c_str());
    return false;
  }
  watch.cgroup = run;
  return true;
}

void leave_run_cgroup() { write_text(own_leaf + "/cgroup.procs", "0"); }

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
  if (!watch.cgroup.empty()) {
    account(watch, kib_in(watch.cgroup + "/memory.current"));
    if (oom_kills(watch.cgroup) > 0) watch.over = true;
  } else if (memory_sampled()) {
    account(watch, resident_kib(processes));
  }
  return watch.over;
}

void finish_memory_watch(MemoryWatch& watch, long program_peak_kib) {
  account(watch, program_peak_kib);
  if (watch.cgroup.empty()) return;
  account(watch, kib_in(watch.cgroup + "/memory.peak"));
  if (oom_kills(watch.cgroup) > 0) watch.over = true;
  rmdir(watch.cgroup.c_str());
  watch.cgroup.clear();
}
