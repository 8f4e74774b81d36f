#include "run/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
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

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// What is left of a run after SIGKILL ends within this (a process stuck in
// the kernel may not); the tool then goes on without it.
constexpr double reap_seconds = 2;

bool check_proc_is_own();

// Root in a PID namespace whose /proc is another's mounts one of its own,
// in a mount namespace of its own (nothing of it reaches the system's):
// bwrap reads its child's entries there, and so does the walk of a run's
// processes. Elsewhere runs are contained without /proc.
void mount_own_proc() {
#ifdef __linux__
  if (geteuid() != 0 || check_proc_is_own() || unshare(CLONE_NEWNS) != 0) return;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
  mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr);
#endif
}

bool check_proc_is_own() {
#ifdef __linux__
  char target[32];
  ssize_t length = readlink("/proc/self", target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  return std::atol(target) == static_cast<long>(getpid());
#else
  return false;
#endif
}

}  // namespace

bool proc_is_own() {
  // The same in every fork: a worker stays in this namespace.
  static const bool own = check_proc_is_own();
  return own;
}

// The children of every thread of a process: a child forked by a thread
// is listed under that thread alone.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
#ifdef __linux__
  if (!proc_is_own()) return children;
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
  mount_own_proc();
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

void signal_uid(uid_t uid, int signal_number) {
  if (uid == 0) return;
#ifdef __linux__
  // A vfork child borrows this process's memory until it ends: no copy of
  // it for another uid to read, and no cost of one. Only system calls,
  // which change the child's credentials alone; kill(-1) spares the caller.
  pid_t pid = vfork();
  if (pid == 0) {
    if (syscall(SYS_setgid, static_cast<gid_t>(uid)) == 0 && syscall(SYS_setuid, uid) == 0)
      syscall(SYS_kill, -1, signal_number);
    _exit(0);
  }
#else
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(static_cast<gid_t>(uid)) == 0 && setuid(uid) == 0) kill(-1, signal_number);
    _exit(0);
  }
#endif
  if (pid > 0)
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

namespace {

bool is_spared(const RunProcesses& run, pid_t pid) {
  for (pid_t spared : run.spared)
    if (spared == pid) return true;
  return false;
}

}  // namespace

// Parents first: a killed parent can no longer reap its children, so the
// pids of those not yet killed cannot be reused meanwhile.
void kill_descendants(const RunProcesses& run) {
#ifdef __linux__
  if (proc_is_own()) {
    std::vector<pid_t> found = children_of(getpid());
    for (std::size_t i = 0; i < found.size(); ++i) {
      if (!is_spared(run, found[i])) kill(found[i], SIGKILL);
      for (pid_t child : children_of(found[i])) found.push_back(child);
    }
    return;
  }
#endif
  // bwrap's end ends the sandbox and all in it; outside one, the launcher
  // and the program's group; and whatever runs as the run's uid.
  if (run.started > 0) kill(run.started, SIGKILL);
  if (run.program_group > 0 && !run.sandboxed) kill(-run.program_group, SIGKILL);
  signal_uid(run.uid, SIGKILL);
}

namespace {

// Whether every descendant left is spared: what a spared launcher has
// killed but not reaped yet still shows below it.
bool only_spared_left(const RunProcesses& run) {
  for (pid_t pid : descendants())
    if (!is_spared(run, pid)) return false;
  return true;
}

// Until a child may have ended (wake_fd readable), for a few milliseconds
// at most.
void wait_a_little(int wake_fd) {
  if (wake_fd < 0) {
    timespec pause{0, 200000};
    nanosleep(&pause, nullptr);
    return;
  }
  pollfd wake{wake_fd, POLLIN, 0};
  if (poll(&wake, 1, 10) > 0) {
    char drain[64];
    while (read(wake_fd, drain, sizeof drain) > 0) {
    }
  }
}

}  // namespace

void kill_and_reap_all(const RunProcesses& run, int& started_status, bool& reaped, int wake_fd) {
  // Every process of the run's uid, wherever the walk of /proc missed it.
  signal_uid(run.uid, SIGKILL);
  double give_up = now() + reap_seconds;
  while (true) {
    kill_descendants(run);
    int status = 0;
    pid_t done = waitpid(-1, &status, WNOHANG);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return;  // no child left
    if (done == 0) {
      if (!run.spared.empty() && only_spared_left(run)) return;
      if (now() >= give_up) return;
      wait_a_little(wake_fd);
      continue;
    }
    if (done == run.started) {
      started_status = status;
      reaped = true;
    }
  }
}
