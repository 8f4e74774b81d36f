// primesplit-compare-launch [--uid N] [--probe] [--max-tasks N]
// [--watch-files] PROGRAM [ARGUMENT], or --serve:
// started by primesplit-compare, inside the sandbox or not, it starts
// PROGRAM as its child and reports on descriptor 4 (launcher_protocol.h);
// served, it takes one run after another there, and cleans the sandbox
// after each. Inside the sandbox it is the first process of the PID
// namespace, which the program cannot signal; when it ends, every process
// left there ends.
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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include "run/sandbox_cleaning.h"
#endif

#include "run/launcher_protocol.h"

extern char** environ;

namespace {

volatile sig_atomic_t program_pid = 0;
rlim_t max_tasks = 0;              // 0: no RLIMIT_NPROC set here
int status_fd = launch_status_fd;  // the run's records pipe, when served

// A served run's own input, output and standard error, which the program
// gets as 0, 1 and 2; -1: the launcher's 0 and 1, and 3 as its 2.
struct RunFds {
  int in = -1, out = -1, err = -1;
};

void send(LaunchEvent event, std::int32_t value) {
  LaunchRecord record{event, value, 0, 0, 0, 0};
  if (write(status_fd, &record, sizeof record) < 0) {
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
  if (write(status_fd, &failed, sizeof failed) < 0) {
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
[[noreturn]] void become(char* const argv[], pid_t parent, uid_t uid, int program_fd,
                         const RunFds& fds) {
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
  if (fds.in >= 0) {
    // Served: the launcher's other descriptors are all close-on-exec.
    dup2(fds.in, 0);
    dup2(fds.out, 1);
    dup2(fds.err, 2);
  } else {
    dup2(launch_program_stderr_fd, 2);
    close(launch_program_stderr_fd);
  }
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

pid_t start(char* const argv[], uid_t uid, const RunFds& fds = {}) {
  pid_t parent = getpid();
  int program_fd = uid != 0 ? open(argv[0], O_RDONLY | O_CLOEXEC) : -1;
  pid_t pid = fork();
  if (pid == 0) become(argv, parent, uid, program_fd, fds);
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
      if (write(status_fd, &record, sizeof record) < 0) {
        // The checker is gone: nobody is left to tell.
      }
      told = now;
    }
    sigtimedwait(&child, nullptr, &period);
  }
}
#endif

// Starts the program and reports on it until its main process ends:
// false when the report could not be sent.
bool run_once(char* const argv[], uid_t uid, bool watch_files, const RunFds& fds = {}) {
  std::int64_t started = now_microseconds();
  pid_t pid = start(argv, uid, fds);
  // The program holds them now: its end, and its children's, closes them.
  const int given[] = {fds.in, fds.out, fds.err};
  for (int fd : given)
    if (fd >= 0) close(fd);
  if (pid < 0) {
    send(LaunchEvent::exec_failed, errno);
    return false;
  }
  program_pid = pid;
  send(LaunchEvent::started, pid);
  rusage usage{};
#ifdef __linux__
  int status = watch_files ? wait_watching_files(pid, usage) : wait_for(pid, usage);
#else
  (void)watch_files;
  int status = wait_for(pid, usage);
#endif
  program_pid = 0;
  LaunchRecord ended{LaunchEvent::ended,           status,
                     microseconds(usage.ru_utime), microseconds(usage.ru_stime),
#ifdef __APPLE__
                     usage.ru_maxrss / 1024,  // bytes there, kilobytes on Linux
#else
                     usage.ru_maxrss,
#endif
                     now_microseconds() - started};
  return write(status_fd, &ended, sizeof ended) == static_cast<ssize_t>(sizeof ended);
}

#ifdef __linux__
// One request from the control socket: false at its end, or when it is
// not one. The descriptors come close-on-exec.
// The path and the argument end up in bytes, each ended by a 0, and argv
// points to them.
bool take_request(ServeRequest& request, char (&bytes)[serve_request_bytes + 2], char* argv[3],
                  RunFds& fds, int& records) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * serve_descriptors)];
  iovec part{bytes, serve_request_bytes};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  while ((got = recvmsg(launch_status_fd, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  int received[serve_descriptors];
  int count = 0;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    int n = static_cast<int>((header->cmsg_len - CMSG_LEN(0)) / sizeof(int));
    for (int i = 0; i < n; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(header) + static_cast<std::size_t>(i) * sizeof(int), sizeof fd);
      if (count < serve_descriptors)
        received[count++] = fd;
      else
        close(fd);
    }
  }
  bool whole = got >= static_cast<ssize_t>(sizeof request) && count == serve_descriptors &&
               !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
  if (whole) {
    std::memcpy(&request, bytes, sizeof request);
    std::size_t size = static_cast<std::size_t>(got) - sizeof request;
    whole =
        request.path_bytes > 0 && size == std::size_t{request.path_bytes} + request.argument_bytes;
  }
  if (!whole) {
    for (int i = 0; i < count; ++i) close(received[i]);
    return false;
  }
  // Each word moved one byte on, to make room for the 0 that ends it.
  char* text = bytes + sizeof request;
  std::memmove(bytes, text, request.path_bytes);
  bytes[request.path_bytes] = '\0';
  std::memmove(bytes + request.path_bytes + 1, text + request.path_bytes, request.argument_bytes);
  bytes[request.path_bytes + 1 + request.argument_bytes] = '\0';
  argv[0] = bytes;
  argv[1] = request.has_argument ? bytes + request.path_bytes + 1 : nullptr;
  argv[2] = nullptr;
  fds = {received[0], received[1], received[2]};
  records = received[3];
  return true;
}

// Large: in static storage, whose pages nobody touches but the server.
SandboxLayout layout;
char bytes[serve_request_bytes + 2];

// Runs after run in this sandbox, each as if it were the sandbox's first.
// A sandbox that cannot be cleaned is said to be so, and this process ends.
int serve() {
  record_layout(layout);
  char work[4096];
  if (!getcwd(work, sizeof work)) return 1;
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child, nullptr);  // the program's child clears it
  ServeRequest request{};
  char* argv[3];
  RunFds fds;
  int records = -1;
  while (take_request(request, bytes, argv, fds, records)) {
    status_fd = records;
    max_tasks = request.max_tasks > 0
                    ? static_cast<rlim_t>(request.max_tasks) + (request.uid == 0 ? 1 : 0)
                    : 0;
    bool told = chdir(work) == 0 && run_once(argv, request.uid, request.watch_files, fds);
    bool clean = told && clean_sandbox(layout, request.uid);
    send(LaunchEvent::cleaned, clean ? 1 : 0);
    close(records);
    status_fd = launch_status_fd;
    if (!clean) return 1;
  }
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  bool probe = false, watch_files = false, serving = false;
  uid_t uid = 0;
  rlim_t tasks = 0;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    probe = probe || std::strcmp(argv[first], launch_probe) == 0;
    watch_files = watch_files || std::strcmp(argv[first], launch_watch_files) == 0;
    serving = serving || std::strcmp(argv[first], launch_serve) == 0;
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
#ifdef __linux__
  if (serving) {
    set_up_self();
    return serve();
  }
#endif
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
  return run_once(argv + first, uid, watch_files) ? 0 : 1;
}
