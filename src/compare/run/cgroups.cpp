#include "run/cgroups.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// The delegated v2 cgroup and this tool's own leaf in it; empty: none.
std::string delegated, own_leaf;
bool v2_pids = false;
// As root on cgroup v1: this process's directory in each hierarchy.
std::string v1_memory, v1_pids, v1_cpuacct;
unsigned long run_number = 0;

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

bool has_word(const std::string& text, const std::string& word, char separator = ' ') {
  std::istringstream words(text);
  std::string each;
  while (std::getline(words, each, separator)) {
    std::istringstream trimmed(each);
    std::string token;
    while (trimmed >> token)
      if (token == word) return true;
  }
  return false;
}

// A number from a cgroup file: "max" or missing counts as 0.
long long number_in(const std::string& path) {
  std::string text = read_text(path);
  return text.empty() || text[0] < '0' || text[0] > '9' ? 0 : std::atoll(text.c_str());
}

// The value of key in a file of "key value" lines (memory.events, cpu.stat).
long long keyed_value(const std::string& path, const std::string& wanted) {
  std::istringstream lines(read_text(path));
  std::string key;
  long long value = 0;
  while (lines >> key >> value)
    if (key == wanted) return value;
  return 0;
}

// "ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS... - TYPE SOURCE SUPER"
struct Mount {
  std::string root, point, type, super_options;
};

std::vector<Mount> mounts_of(const std::string& mountinfo) {
  std::vector<Mount> found;
  std::istringstream lines(mountinfo);
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream fields(line.substr(0, dash)), tail(line.substr(dash + 3));
    std::string id, parent, device, source;
    Mount mount;
    fields >> id >> parent >> device >> mount.root >> mount.point;
    tail >> mount.type >> source >> mount.super_options;
    found.push_back(mount);
  }
  return found;
}

// path (from /proc/self/cgroup) seen through a mount of its hierarchy.
std::string through(const Mount& mount, const std::string& path) {
  if (mount.root == "/") return path == "/" ? mount.point : mount.point + path;
  if (path == mount.root) return mount.point;
  if (path.rfind(mount.root + "/", 0) != 0) return "";
  return mount.point + path.substr(mount.root.size());
}

std::string own_directory(const std::string& base) {
  return base + "/primesplit-compare-" + std::to_string(getpid()) + "-" +
         std::to_string(run_number);
}

bool v1_usable(const std::string& dir) {
  return !dir.empty() && access((dir + "/cgroup.procs").c_str(), W_OK) == 0;
}

void set_up_v2() {
  std::string dir =
      cgroup_directory(read_text("/proc/self/cgroup"), read_text("/proc/self/mountinfo"));
  std::string controllers = read_text(dir + "/cgroup.controllers");
  if (dir.empty() || !has_word(controllers, "memory") ||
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
  std::string enabled = read_text(dir + "/cgroup.subtree_control");
  if (!has_word(enabled, "memory") && !write_text(dir + "/cgroup.subtree_control", "+memory")) {
    write_text(dir + "/cgroup.procs", "0");  // others live there: give it back
    rmdir(leaf.c_str());
    return;
  }
  v2_pids = has_word(controllers, "pids") &&
            (has_word(enabled, "pids") || write_text(dir + "/cgroup.subtree_control", "+pids"));
  delegated = dir;
  own_leaf = leaf;
}

// The run cgroups that a tool killed outright left in dir: those of
// processes that are gone, and empty (rmdir removes nothing else).
void remove_left_behind(const std::string& dir) {
  DIR* handle = opendir(dir.c_str());
  if (!handle) return;
  const std::string prefix = "primesplit-compare-";
  while (const dirent* entry = readdir(handle)) {
    std::string name = entry->d_name;
    if (name.rfind(prefix, 0) != 0) continue;
    long pid = std::atol(name.c_str() + prefix.size());
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      rmdir((dir + "/" + name).c_str());
  }
  closedir(handle);
}

// Only root may make cgroups in the v1 hierarchies, which nothing delegates.
void set_up_v1() {
  if (geteuid() != 0) return;
  std::string cgroup = read_text("/proc/self/cgroup"),
              mountinfo = read_text("/proc/self/mountinfo");
  for (auto [controller, dir] : {std::pair{"memory", &v1_memory}, std::pair{"pids", &v1_pids},
                                 std::pair{"cpuacct", &v1_cpuacct}}) {
    std::string found = cgroup_v1_directory(cgroup, mountinfo, controller);
    if (!v1_usable(found)) continue;
    *dir = found;
    remove_left_behind(found);
  }
}

bool make_run_v2(RunCgroups& run, long memory_limit_kib, long max_tasks) {
  // Named by the process too: a class run's workers share the leaf.
  std::string dir =
      own_leaf + "-run-" + std::to_string(getpid()) + "-" + std::to_string(run_number);
  if (mkdir(dir.c_str(), 0755) != 0) return false;
  std::string limit = memory_limit_kib > 0 ? std::to_string(memory_limit_kib * 1024) : "max";
  // No swap, or a run over the limit would swap instead of ending; the
  // whole run is killed at once, not one process of it.
  write_text(dir + "/memory.swap.max", "0");
  write_text(dir + "/memory.oom.group", "1");
  bool tasks =
      !v2_pids || max_tasks <= 0 || write_text(dir + "/pids.max", std::to_string(max_tasks));
  if (!write_text(dir + "/memory.max", limit) || !tasks) {
    rmdir(dir.c_str());
    return false;
  }
  run = {dir, v2_pids ? dir : "", dir, true};
  return true;
}

// One directory in each v1 hierarchy; those that share one (co-mounted
// controllers) share the directory.
bool make_run_v1(RunCgroups& run, long memory_limit_kib, long max_tasks) {
  RunCgroups made;
  auto make = [&](const std::string& base, std::string& dir) {
    if (base.empty()) return true;
    dir = own_directory(base);
    for (const std::string* other : {&made.memory, &made.pids, &made.cpu})
      if (other != &dir && *other == dir) return true;
    return mkdir(dir.c_str(), 0755) == 0;
  };
  bool ok = make(v1_memory, made.memory) && make(v1_pids, made.pids) && make(v1_cpuacct, made.cpu);
  if (ok && !made.memory.empty() && memory_limit_kib > 0) {
    std::string bytes = std::to_string(memory_limit_kib * 1024);
    // Memory and swap together at the same limit: no swap.
    ok = write_text(made.memory + "/memory.limit_in_bytes", bytes);
    write_text(made.memory + "/memory.memsw.limit_in_bytes", bytes);
  }
  if (ok && !made.pids.empty() && max_tasks > 0)
    ok = write_text(made.pids + "/pids.max", std::to_string(max_tasks));
  if (!ok) {
    remove_run_cgroups(made);
    return false;
  }
  run = made;
  return true;
}

// The process ids listed in a cgroup's cgroup.procs.
std::vector<pid_t> procs_of(const std::string& dir) {
  std::vector<pid_t> pids;
  std::istringstream listed(read_text(dir + "/cgroup.procs"));
  long pid;
  while (listed >> pid) pids.push_back(static_cast<pid_t>(pid));
  return pids;
}

}  // namespace

std::string cgroup_directory(const std::string& proc_self_cgroup, const std::string& mountinfo) {
  std::istringstream groups(proc_self_cgroup);
  std::string line, path;
  while (std::getline(groups, line))
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  if (path.empty()) return "";
  for (const Mount& mount : mounts_of(mountinfo))
    // A cgroup namespace shows its root as "/"; path is relative to it.
    if (mount.type == "cgroup2" && mount.root == "/") return through(mount, path);
  return "";
}

std::string cgroup_v1_directory(const std::string& proc_self_cgroup, const std::string& mountinfo,
                                const std::string& controller) {
  // "ID:CONTROLLERS:PATH", the controllers of one hierarchy joined by ','.
  std::istringstream groups(proc_self_cgroup);
  std::string line, path;
  while (std::getline(groups, line)) {
    std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    if (has_word(line.substr(first + 1, second - first - 1), controller, ','))
      path = line.substr(second + 1);
  }
  if (path.empty()) return "";
  for (const Mount& mount : mounts_of(mountinfo))
    if (mount.type == "cgroup" && has_word(mount.super_options, controller, ','))
      if (std::string dir = through(mount, path); !dir.empty()) return dir;
  return "";
}

// Elsewhere than on Linux there is no /proc to read, hence no cgroup.
void set_up_run_cgroups() {
  set_up_v2();
  if (delegated.empty()) set_up_v1();
}

bool make_run_cgroups(RunCgroups& run, long memory_limit_kib, long max_tasks) {
  ++run_number;
  RunCgroups made;
  if (!delegated.empty() ? !make_run_v2(made, memory_limit_kib, max_tasks)
                         : !make_run_v1(made, memory_limit_kib, max_tasks) || !made.any())
    return false;
  run = made;
  return true;
}

bool move_into_run_cgroups(const RunCgroups& run, pid_t pid) {
  std::string listed = std::to_string(pid);
  bool entered = true;
  for (const std::string* dir : {&run.memory, &run.pids, &run.cpu})
    if (!dir->empty()) entered = write_text(*dir + "/cgroup.procs", listed) && entered;
  return entered;
}

void move_out_of_run_cgroups(const RunCgroups& run, pid_t pid) {
  std::string listed = std::to_string(pid);
  if (run.v2) {
    write_text(own_leaf + "/cgroup.procs", listed);
    return;
  }
  if (!run.memory.empty()) write_text(v1_memory + "/cgroup.procs", listed);
  if (!run.pids.empty()) write_text(v1_pids + "/cgroup.procs", listed);
  if (!run.cpu.empty()) write_text(v1_cpuacct + "/cgroup.procs", listed);
}

bool enter_run_cgroups(RunCgroups& run, long memory_limit_kib, long max_tasks) {
  RunCgroups made;
  if (!make_run_cgroups(made, memory_limit_kib, max_tasks)) return false;
  if (!move_into_run_cgroups(made, getpid())) {
    leave_run_cgroups(made);
    remove_run_cgroups(made);
    return false;
  }
  run = made;
  return true;
}

void leave_run_cgroups(const RunCgroups& run) { move_out_of_run_cgroups(run, getpid()); }

void remove_run_cgroups(RunCgroups& run) {
  for (std::string* dir : {&run.memory, &run.pids, &run.cpu}) {
    if (!dir->empty()) rmdir(dir->c_str());  // a second time for a shared one fails harmlessly
    dir->clear();
  }
}

CgroupFigures read_run_cgroups(const RunCgroups& run) {
  CgroupFigures figures;
  if (!run.memory.empty()) {
    const std::string& dir = run.memory;
    figures.memory_kib = static_cast<long>(
        number_in(dir + (run.v2 ? "/memory.current" : "/memory.usage_in_bytes")) / 1024);
    figures.memory_peak_kib = static_cast<long>(
        number_in(dir + (run.v2 ? "/memory.peak" : "/memory.max_usage_in_bytes")) / 1024);
    figures.out_of_memory =
        keyed_value(dir + (run.v2 ? "/memory.events" : "/memory.oom_control"), "oom_kill") > 0;
  }
  if (!run.pids.empty()) {
    figures.tasks_refused = keyed_value(run.pids + "/pids.events", "max") > 0;
    figures.tasks_peak = static_cast<long>(number_in(run.pids + "/pids.peak"));
  }
  if (!run.cpu.empty())
    figures.cpu_seconds =
        run.v2 ? static_cast<double>(keyed_value(run.cpu + "/cpu.stat", "usage_usec")) * 1e-6
               : static_cast<double>(number_in(run.cpu + "/cpuacct.usage")) * 1e-9;
  return figures;
}

void kill_run_cgroups(const RunCgroups& run) {
  for (const std::string* dir : {&run.memory, &run.pids, &run.cpu})
    if (!dir->empty())
      for (pid_t pid : procs_of(*dir)) kill(pid, SIGKILL);
}
