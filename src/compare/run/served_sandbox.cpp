#include "run/served_sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>
#ifdef __linux__
#include <sys/socket.h>
#endif

#include "run/fd.h"
#include "run/launcher_protocol.h"
#include "run/process_tree.h"
#include "run/spawn.h"
#include "run/stop_signal.h"

namespace {

struct Served {
  pid_t owner = 0;  // the process that started it
  ServedHelpers helpers;
  Fd control;      // the socket the launcher takes runs from
  Fd diagnostics;  // bwrap's and the launcher's complaints
  Sandbox sandbox;
  uid_t uid = 0;
  std::vector<std::string> environment;
};

Served served;

// Has bwrap ended (or been reaped by a wait for any child)?
bool gone(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  return info.si_pid == pid;
}

void forget() {
  served.helpers = {};
  served.control.reset();
  served.diagnostics.reset();
  served.owner = 0;
}

#ifdef __linux__
// A sandbox that could not be started once is not tried again for the
// same runs: they make their own, as they would without serving.
struct Refused {
  Sandbox sandbox;
  uid_t uid = 0;
  std::vector<std::string> environment;
  bool any = false;
};
Refused refused;

bool same_sandbox(const Sandbox& a, const Sandbox& b) {
  return a.bwrap == b.bwrap && a.launcher == b.launcher && a.binds == b.binds &&
         a.masked_files == b.masked_files && a.masked_dirs == b.masked_dirs &&
         a.program_copy == b.program_copy && a.work_dir == b.work_dir &&
         a.tmp_bytes == b.tmp_bytes && a.uid == b.uid;
}

// What the launcher's end may take once bwrap is gone; past it, it is left
// to whoever reaps it.
constexpr double launcher_end_seconds = 2;

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Until the launcher says ready on the socket, bwrap ends, a stop, or the
// time is up.
bool wait_for_ready(int control, pid_t bwrap, double setup_seconds) {
  double until = now() + setup_seconds;
  while (!stop_signal() && !gone(bwrap)) {
    double left = until - now();
    if (left <= 0) return false;
    // Short waits: bwrap's end closes no socket of this process's.
    int timeout = left > 0.05 ? 50 : static_cast<int>(left * 1000) + 1;
    pollfd fds{control, POLLIN, 0};
    int ready = poll(&fds, 1, timeout);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    LaunchRecord record{};
    ssize_t got = recv(control, &record, sizeof record, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    return got == static_cast<ssize_t>(sizeof record) && record.event == LaunchEvent::ready;
  }
  return false;
}

bool start(const Sandbox& sandbox, const std::vector<std::string>& environment,
           double setup_seconds) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  Fd ours(pair[0]), theirs(pair[1]);
  // Above the descriptors bwrap is given, as every pipe end here.
  theirs.reset(fcntl(pair[1], F_DUPFD_CLOEXEC, 10));
  Pipe diagnostics;
  Fd null(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!theirs.is_open() || !make_high_pipe(diagnostics) || !null.is_open()) return false;
  Fd high_null(fcntl(null.get(), F_DUPFD_CLOEXEC, 10));
  std::vector<std::string> command = sandbox_command(sandbox, {launch_serve});
  std::vector<char*> argv;
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& variable : environment)
    envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);
  Fd copy = open_program_copy(sandbox);
  pid_t pid = 0;
  int error = spawn_in_own_group(argv.data(),
                                 {{high_null.get(), 0},
                                  {high_null.get(), 1},
                                  {diagnostics.write.get(), 2},
                                  {-1, launch_program_stderr_fd},  // each run brings its own
                                  {theirs.get(), launch_status_fd},
                                  {copy.get(), sandbox_copy_fd}},
                                 pid, envp.data());
  if (error) return false;
  served.owner = getpid();
  served.helpers.bwrap = pid;
  served.control = std::move(ours);
  served.diagnostics = std::move(diagnostics.read);
  std::vector<pid_t> children;
  if (wait_for_ready(served.control.get(), pid, setup_seconds)) children = children_of(pid);
  if (children.size() != 1) return false;
  served.helpers.launcher = children[0];
  served.sandbox = sandbox;
  served.environment = environment;
  return true;
}
#endif

}  // namespace

bool take_served_sandbox(const Sandbox& sandbox, uid_t uid,
                         const std::vector<std::string>& environment, double setup_seconds,
                         ServedHelpers& helpers) {
#ifdef __linux__
  if (!proc_is_own()) return false;
  if (served.owner != 0 && served.owner != getpid()) {
    // A fork's copy: the process that started it owns and ends it.
    served.control.release();
    served.diagnostics.release();
    forget();
  }
  if (served.owner != 0 && (gone(served.helpers.bwrap) || !same_sandbox(served.sandbox, sandbox) ||
                            served.uid != uid || served.environment != environment))
    end_served_sandbox();
  if (served.owner == 0) {
    if (refused.any && same_sandbox(refused.sandbox, sandbox) && refused.uid == uid &&
        refused.environment == environment)
      return false;
    served.uid = uid;
    if (!start(sandbox, environment, setup_seconds)) {
      end_served_sandbox();
      refused = {sandbox, uid, environment, true};
      return false;
    }
  }
  helpers = served.helpers;
  return true;
#else
  (void)sandbox;
  (void)uid;
  (void)environment;
  (void)setup_seconds;
  (void)helpers;
  return false;
#endif
}

bool send_served_run(const ServedRun& run) {
#ifdef __linux__
  if (served.owner != getpid()) return false;
  ServeRequest request{};
  request.uid = run.uid;
  request.max_tasks = run.max_tasks;
  request.path_bytes = static_cast<std::uint32_t>(run.path.size());
  std::size_t argument_bytes = run.argument ? std::strlen(run.argument) : 0;
  request.argument_bytes = static_cast<std::uint32_t>(argument_bytes);
  request.has_argument = run.argument != nullptr;
  request.watch_files = 1;
  if (sizeof request + run.path.size() + argument_bytes > serve_request_bytes) return false;
  std::string bytes(reinterpret_cast<const char*>(&request), sizeof request);
  bytes += run.path;
  if (run.argument) bytes += run.argument;
  int fds[serve_descriptors] = {run.in, run.out, run.err, run.records};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
  iovec part{bytes.data(), bytes.size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof fds);
  std::memcpy(CMSG_DATA(header), fds, sizeof fds);
  ssize_t sent;
  while ((sent = sendmsg(served.control.get(), &message, MSG_NOSIGNAL | MSG_DONTWAIT)) < 0 &&
         errno == EINTR) {
  }
  return sent == static_cast<ssize_t>(bytes.size());
#else
  (void)run;
  return false;
#endif
}

std::vector<pid_t> served_sandbox_helpers() {
  if (served.owner == 0 || served.owner != getpid()) return {};
  return {served.helpers.bwrap, served.helpers.launcher};
}

void end_served_sandbox() {
  if (served.owner == 0) return;
  if (served.owner != getpid()) {
    served.control.release();
    served.diagnostics.release();
    forget();
    return;
  }
  pid_t bwrap = served.helpers.bwrap, launcher = served.helpers.launcher;
  // Its end ends the launcher (killed with its parent) and the namespace.
  if (bwrap > 0 && !gone(bwrap)) kill(bwrap, SIGKILL);
  if (bwrap > 0)
    while (waitpid(bwrap, nullptr, 0) < 0 && errno == EINTR) {
    }
    // The launcher, this process's child now (its subreaper), is reaped too:
    // once it is, nothing of the sandbox is left, not even a process of the
    // run's uid (the launcher cleans as that uid), which another instance
    // of this tool would take as the uid's being in use.
#ifdef __linux__
  if (launcher > 0) {
    kill(launcher, SIGKILL);
    double until = now() + launcher_end_seconds;
    while (waitpid(launcher, nullptr, WNOHANG) == 0 && now() < until) {
      timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
  }
#else
  (void)launcher;
#endif
  forget();
}
