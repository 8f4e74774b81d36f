// primesplit-compare-launch [--uid N] [--probe] [--max-tasks N]
// [--watch-files] PROGRAM [ARGUMENT]:
// started by primesplit-compare, inside the sandbox or not, it starts
// PROGRAM as its child and reports on descriptor 4 (launcher_protocol.h).
// Inside the sandbox it is the first process of the PID namespace, which
// the program cannot signal; when it ends, every process left there ends.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#endif

#include "run/launcher_protocol.h"

extern char** environ;

namespace {

volatile sig_atomic_t program_pid = 0;
rlim_t max_tasks = 0;  // 0: no RLIMIT_NPROC set here

void send(LaunchEvent event, std::int32_t value) {
  LaunchRecord record{event, value, 0, 0, 0, 0};
  if (write(launch_status_fd, &record, sizeof record) < 0) {
    // The checker is gone: nobody is left to tell.
  }
}

// The program gets the checker's SIGTERM at a time-out, as its process group
// would without the launcher in between.
void forward(int signal_number) {
  pid_t pid = program_pid;
  if (pid > 0) kill(-pid, signal_number);
}

std::int64_t microseconds(const timeval& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_usec;
}

std::int64_t now_microseconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void set_up_self() {
  pid_t parent = getppid();
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
#ifdef __linux__
  // The launcher dies with the checker (or bwrap), and the program cannot
  // trace or read it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  prctl(PR_SET_DUMPABLE, 0);
#else
  (void)parent;
#endif
  fcntl(launch_status_fd, F_SETFD, FD_CLOEXEC);  // the program's exec closes it
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = forward;
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

[[noreturn]] void fail_to_start() {
  LaunchRecord failed{LaunchEvent::exec_failed, errno ? errno : EPERM, 0, 0, 0, 0};
  if (write(launch_status_fd, &failed, sizeof failed) < 0) {
    // Nobody is left to tell.
  }
  _exit(127);
}

// The program as uid (and gid) uid, with no other group and no way back
// to more rights (a set-user-ID file gives none).
void become_user(uid_t uid) {
  if (uid == 0) return;
#ifdef __linux__
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) fail_to_start();
#endif
  gid_t gid = static_cast<gid_t>(uid);
  if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) fail_to_start();
  if (getuid() != uid || geteuid() != uid || getgid() != gid || getegid() != gid) {
    errno = EPERM;
    fail_to_start();
  }
}

// Where the uid cannot reach the program's path (a directory it may not
// enter), the file the launcher opened as root. A script's interpreter
// opens it again through /dev/fd, so it stays open for a script.
void exec_opened(int program_fd, char* const argv[]) {
#ifdef __linux__
  char start[2] = {};
  if (pread(program_fd, start, 2, 0) == 2 && start[0] == '#' && start[1] == '!')
    fcntl(program_fd, F_SETFD, 0);
  fexecve(program_fd, argv, environ);
#else
  (void)program_fd;
  (void)argv;
#endif
}

// In the child: only async-signal-safe calls until exec. A fork of this
// small process, not a spawn from the checker, so that the program's peak
// memory starts from this process's, not from the checker's.
[[noreturn]] void become(char* const argv[], pid_t parent, uid_t uid, int program_fd) {
  setpgid(0, 0);
  // The task limit first: as the run's uid, the program may not raise it.
  if (max_tasks > 0) {
    rlimit tasks{max_tasks, max_tasks};
    setrlimit(RLIMIT_NPROC, &tasks);
  }
  become_user(uid);
#ifdef __linux__
  // After the change of user, which clears it: should the launcher be
  // killed, the program dies with it; the launcher may already be gone by
  // the time this is asked.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
#else
  (void)parent;
#endif
  dup2(launch_program_stderr_fd, 2);
  close(launch_program_stderr_fd);
  signal(SIGTERM, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(argv[0], argv);
  if (errno == EACCES && program_fd >= 0) {
    exec_opened(program_fd, argv);
    errno = EACCES;  // the file's own mode, or its interpreter's
  }
  fail_to_start();
}

pid_t start(char* const argv[], uid_t uid) {
  pid_t parent = getpid();
  int program_fd = uid != 0 ? open(argv[0], O_RDONLY | O_CLOEXEC) : -1;
  pid_t pid = fork();
  if (pid == 0) become(argv, parent, uid, program_fd);
  if (program_fd >= 0) close(program_fd);
  if (pid > 0) setpgid(pid, pid);  // also here, so that no signal can miss the group
  return pid;
}

// Waits for the program; as the first process of a PID namespace, it reaps
// the orphans that end there meanwhile.
int wait_for(pid_t pid, rusage& usage) {
  int status = 0;
  while (true) {
    pid_t done = wait4(-1, &status, 0, &usage);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return status;
  }
}

#ifdef __linux__
// What the sandbox's writable file systems (tmpfs all) hold: memory that
// no process's resident figure shows. Each counted once.
std::int64_t files_kib() {
  static const char* const places[] = {"/", "/tmp", "/dev", "/dev/shm"};
  dev_t seen[4];
  int counted = 0;
  std::int64_t total = 0;
  for (const char* place : places) {
    struct stat where {};
    struct statfs space {};
    if (stat(place, &where) != 0 || statfs(place, &space) != 0) continue;
    bool again = false;
    for (int i = 0; i < counted; ++i) again = again || seen[i] == where.st_dev;
    if (again) continue;
    seen[counted++] = where.st_dev;
    total += static_cast<std::int64_t>(space.f_blocks - space.f_bfree) *
             static_cast<std::int64_t>(space.f_bsize) / 1024;
  }
  return total;
}

// Waits as wait_for does, and meanwhile tells the checker what the file
// systems hold whenever it changes. SIGCHLD, blocked, wakes it at once.
int wait_watching_files(pid_t pid, rusage& usage) {
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  timespec period{0, launch_files_milliseconds * 1000000L};
  std::int64_t told = 0;
  int status = 0;
  while (true) {
    pid_t done;
    while ((done = wait4(-1, &status, WNOHANG, &usage)) > 0)
      if (done == pid) return status;
    if (done < 0 && errno != EINTR) return status;
    if (std::int64_t now = files_kib(); now != told) {
      LaunchRecord record{LaunchEvent::files, 0, 0, 0, now, 0};
      if (write(launch_status_fd, &record, sizeof record) < 0) {
        // The checker is gone: nobody is left to tell.
      }
      told = now;
    }
    sigtimedwait(&child, nullptr, &period);
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  bool probe = false, watch_files = false;
  uid_t uid = 0;
  rlim_t tasks = 0;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    probe = probe || std::strcmp(argv[first], launch_probe) == 0;
    watch_files = watch_files || std::strcmp(argv[first], launch_watch_files) == 0;
    if (std::strcmp(argv[first], launch_max_tasks) == 0 && first + 1 < argc)
      tasks = std::strtoul(argv[++first], nullptr, 10);
    if (std::strcmp(argv[first], launch_as_uid) == 0 && first + 1 < argc)
      uid = static_cast<uid_t>(std::strtoul(argv[++first], nullptr, 10));
  }
  // Run as this tool's user, the launcher is a task of that user too; run
  // as uid, it is root's.
  if (tasks > 0) max_tasks = tasks + (uid == 0 ? 1 : 0);
  send(LaunchEvent::ready, 0);
  if (probe) return 0;
  if (first >= argc) return 2;
  set_up_self();
#ifdef __linux__
  if (watch_files) {
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child, nullptr);  // the program's child clears it
  }
#endif
  std::int64_t started = now_microseconds();
  pid_t pid = start(argv + first, uid);
  if (pid < 0) {
    send(LaunchEvent::exec_failed, errno);
    return 127;
  }
  program_pid = pid;
  send(LaunchEvent::started, pid);
  rusage usage{};
#ifdef __linux__
  int status = watch_files ? wait_watching_files(pid, usage) : wait_for(pid, usage);
#else
  int status = wait_for(pid, usage);
#endif
  LaunchRecord ended{LaunchEvent::ended,           status,
                     microseconds(usage.ru_utime), microseconds(usage.ru_stime),
#ifdef __APPLE__
                     usage.ru_maxrss / 1024,  // bytes there, kilobytes on Linux
#else
                     usage.ru_maxrss,
#endif
                     now_microseconds() - started};
  if (write(launch_status_fd, &ended, sizeof ended) < 0) return 1;
  return 0;
}
