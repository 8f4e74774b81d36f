#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace {

// A program that ignores SIGTERM gets this long before SIGKILL.
constexpr double grace_seconds = 0.5;
// After the program's main process has ended, what it left behind is killed
// and its pipes are drained for at most this long.
constexpr double drain_seconds = 0.2;

volatile sig_atomic_t running_group = 0;
volatile sig_atomic_t caught_stop = 0;
int wake_pipe[2] = {-1, -1};

void wake() {
  int saved = errno;
  char byte = 0;
  if (write(wake_pipe[1], &byte, 1) < 0) {
    // The pipe is full: a wake-up is already pending.
  }
  errno = saved;
}

void on_child(int) { wake(); }

void on_stop(int signal_number) {
  caught_stop = signal_number;
  pid_t group = running_group;
  if (group > 0) kill(-group, SIGKILL);
  wake();
}

void set_flags(int fd, int fd_flags, int status_flags) {
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | fd_flags);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | status_flags);
}

// pipe2 is not on macOS; one thread, so nothing can fork in between.
bool make_pipe(int fds[2]) {
  if (pipe(fds) != 0) return false;
  set_flags(fds[0], FD_CLOEXEC, 0);
  set_flags(fds[1], FD_CLOEXEC, 0);
  return true;
}

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// In the child: only async-signal-safe calls until exec. The program keeps
// this tool's environment (PATH, sanitizer options, interpreters' settings).
[[noreturn]] void start_child(const char* path, const char* argument, const int in[2],
                              const int out[2], const int err[2], int report_fd, pid_t parent) {
  setpgid(0, 0);
  // A crash leaves no core file in the student's directory.
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
#ifdef __linux__
  // Should this tool die without cleaning up, the program dies with it; the
  // parent may already be gone by the time this is asked.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
#else
  (void)parent;
#endif
  dup2(in[0], 0);
  dup2(out[1], 1);
  dup2(err[1], 2);
  // An ignored SIGPIPE would be inherited across exec.
  signal(SIGPIPE, SIG_DFL);
  char* const argv[] = {const_cast<char*>(path), const_cast<char*>(argument), nullptr};
  execv(path, argv);
  int error = errno;
  if (write(report_fd, &error, sizeof error) < 0) {
    // Nothing more can be done in the child.
  }
  _exit(127);
}

// Reads what is there; stops reading (and kills the group) past the cap.
void read_stream(int& fd, std::string& into, std::size_t cap, bool& too_much, pid_t group) {
  char buffer[65536];
  ssize_t got = read(fd, buffer, sizeof buffer);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (got <= 0) {
    close_fd(fd);
    return;
  }
  std::size_t room = cap + 1 - into.size();
  into.append(buffer, static_cast<std::size_t>(got) < room ? static_cast<std::size_t>(got) : room);
  if (into.size() > cap) {
    too_much = true;
    kill(-group, SIGKILL);
    close_fd(fd);
  }
}

void write_input(int& fd, std::string_view input, std::size_t& written) {
  ssize_t put = write(fd, input.data() + written, input.size() - written);
  if (put < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (put < 0) {
    // The program closed its input (EPIPE): what it did not read is its business.
    close_fd(fd);
    return;
  }
  written += static_cast<std::size_t>(put);
  if (written == input.size()) close_fd(fd);
}

int milliseconds_until(double deadline, double from) {
  double left = (deadline - from) * 1000 + 1;
  if (left < 0) return 0;
  return left > 1e6 ? 1000000 : static_cast<int>(left);
}

// Has the main process ended? It stays a zombie, so its group id cannot be
// reused while what it left behind is killed.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

void reap(pid_t pid, RunResult& result) {
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
#ifdef __APPLE__
  result.peak_kib = usage.ru_maxrss / 1024;  // bytes there, kilobytes on Linux
#else
  result.peak_kib = usage.ru_maxrss;
#endif
}

void make_wake_pipe() {
  make_pipe(wake_pipe);
  set_flags(wake_pipe[0], 0, O_NONBLOCK);
  set_flags(wake_pipe[1], 0, O_NONBLOCK);
}

}  // namespace

void become_worker() {
  // No child of the worker exists yet, so no wake-up can be lost here.
  close(wake_pipe[0]);
  close(wake_pipe[1]);
  make_wake_pipe();
}

void install_signal_handlers() {
  make_wake_pipe();
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = on_child;
  sigaction(SIGCHLD, &action, nullptr);
  action.sa_handler = on_stop;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int stop_signal() { return caught_stop; }

bool run_program(const std::string& path, std::string_view input, const RunLimits& limits,
                 RunResult& result, std::string& error, const char* argument) {
  result = RunResult{};
  int in[2], out[2], err[2], report[2];
  if (!make_pipe(in) || !make_pipe(out) || !make_pipe(err) || !make_pipe(report)) {
    error = std::strerror(errno);
    return false;
  }
  double start = now();
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) start_child(path.c_str(), argument, in, out, err, report[1], parent);
  int fork_errno = errno;
  close(in[0]);
  close(out[1]);
  close(err[1]);
  close(report[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    close(report[0]);
    error = std::strerror(fork_errno);
    return false;
  }
  setpgid(pid, pid);  // also here, so that no signal can miss the group
  running_group = pid;
  int in_fd = in[1], out_fd = out[0], err_fd = err[0];
  set_flags(in_fd, 0, O_NONBLOCK);
  set_flags(out_fd, 0, O_NONBLOCK);
  set_flags(err_fd, 0, O_NONBLOCK);
  std::size_t written = 0;
  if (input.empty()) close_fd(in_fd);

  double deadline = limits.seconds > 0 ? start + limits.seconds : 0;
  double kill_at = 0, drain_until = 0;
  bool ended = false, timed_out = false, too_much_stdout = false, too_much_stderr = false;
  while (true) {
    if (!ended && has_ended(pid)) {
      ended = true;
      result.wall_seconds = now() - start;
      kill(-pid, SIGKILL);  // whatever it left running
      drain_until = now() + drain_seconds;
      close_fd(in_fd);
    }
    if (ended && (out_fd < 0 && err_fd < 0)) break;
    double time = now();
    if (ended && time >= drain_until) break;
    if (caught_stop) {
      kill(-pid, SIGKILL);  // cannot be ignored: reaped below
      break;
    }
    if (!ended && deadline > 0 && time >= deadline && kill_at == 0) {
      timed_out = true;
      kill(-pid, SIGTERM);
      kill_at = time + grace_seconds;
    }
    if (!ended && kill_at > 0 && time >= kill_at) kill(-pid, SIGKILL);
    int timeout = -1;
    if (ended)
      timeout = milliseconds_until(drain_until, time);
    else if (kill_at > 0)
      timeout = milliseconds_until(kill_at, time);
    else if (deadline > 0)
      timeout = milliseconds_until(deadline, time);
    pollfd fds[4] = {
        {wake_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}, {out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    if (poll(fds, 4, timeout) < 0 && errno != EINTR) break;
    if (fds[0].revents) {
      char drain[64];
      while (read(wake_pipe[0], drain, sizeof drain) > 0) {
      }
    }
    if (in_fd >= 0 && fds[1].revents) write_input(in_fd, input, written);
    if (out_fd >= 0 && fds[2].revents)
      read_stream(out_fd, result.out, limits.stdout_cap, too_much_stdout, pid);
    if (err_fd >= 0 && fds[3].revents)
      read_stream(err_fd, result.err, limits.stderr_cap, too_much_stderr, pid);
  }
  if (result.wall_seconds == 0) result.wall_seconds = now() - start;
  close_fd(in_fd);
  close_fd(out_fd);
  close_fd(err_fd);
  kill(-pid, SIGKILL);
  reap(pid, result);
  running_group = 0;
  int exec_errno = 0;
  if (read(report[0], &exec_errno, sizeof exec_errno) != static_cast<ssize_t>(sizeof exec_errno))
    exec_errno = 0;
  close(report[0]);
  result.exec_errno = exec_errno;
  result.capped = too_much_stdout ? Stream::out : Stream::err;
  result.ending = exec_errno                           ? Ending::exec_failed
                  : timed_out                          ? Ending::timed_out
                  : too_much_stdout || too_much_stderr ? Ending::output_cap
                  : result.signal != 0                 ? Ending::signalled
                                                       : Ending::exited;
  return true;
}
