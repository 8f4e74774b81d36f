#include "run/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

void close_inherited_at_exec() {
  if (DIR* dir = opendir("/dev/fd")) {
    int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
      int fd = std::atoi(entry->d_name);
      if (fd > 2 && fd != own) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
    closedir(dir);
  }
}

}  // namespace

// The children of every thread of a process: a child forked by a thread
// is listed under that thread alone.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
#ifdef __linux__
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return children;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::string path = tasks + "/" + entry->d_name + "/children";
    if (FILE* file = std::fopen(path.c_str(), "r")) {
      long child;
      while (std::fscanf(file, "%ld", &child) == 1) children.push_back(static_cast<pid_t>(child));
      std::fclose(file);
    }
  }
  closedir(dir);
#else
  (void)pid;
#endif
  return children;
}

void become_subreaper() {
#ifdef __linux__
  prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
}

void contain_this_process() {
  become_subreaper();
#ifdef __linux__
  prctl(PR_SET_DUMPABLE, 0);
#endif
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  close_inherited_at_exec();
}

std::vector<pid_t> descendants() {
  std::vector<pid_t> found = children_of(getpid());
  for (std::size_t i = 0; i < found.size(); ++i)
    for (pid_t child : children_of(found[i])) found.push_back(child);
  return found;
}

// Parents first: a killed parent can no longer reap its children, so the
// pids of those not yet killed cannot be reused meanwhile.
void kill_descendants(const RunProcesses& run) {
#ifdef __linux__
  (void)run;
  std::vector<pid_t> found = children_of(getpid());
  for (std::size_t i = 0; i < found.size(); ++i) {
    kill(found[i], SIGKILL);
    for (pid_t child : children_of(found[i])) found.push_back(child);
  }
#else
  if (run.started > 0) kill(run.started, SIGKILL);
  if (run.program_group > 0) kill(-run.program_group, SIGKILL);
#endif
}

void kill_and_reap_all(const RunProcesses& run, int& started_status, bool& reaped) {
  while (true) {
    kill_descendants(run);
    int status = 0;
    pid_t done = waitpid(-1, &status, 0);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return;  // no child left
    if (done == run.started) {
      started_status = status;
      reaped = true;
    }
  }
}
