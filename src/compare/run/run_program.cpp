#include "run/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "run/launcher_protocol.h"
#include "run/process_tree.h"
#include "run/served_sandbox.h"
#include "run/spawn.h"
#include "run/stop_signal.h"
#include "run/usage_watch.h"

namespace {

// A program that ignores SIGTERM gets this long before SIGKILL.
constexpr double grace_seconds = 0.5;
// After the program's main process has ended, what it left behind is killed
// and its pipes are drained for at most this long.
constexpr double drain_seconds = 0.2;
// Killed at the time limit and not gone: killed again this often, and
// given up on after this long.
constexpr int kill_again_milliseconds = 20;
constexpr double give_up_seconds = 2;
// The launcher's last records after the run, whose every process is killed.
constexpr double rest_seconds = 2;
// What the sandbox's set-up may take, beyond the time limit, before the
// program starts.
constexpr double setup_seconds = 10;
// bwrap's complaints are short; more is not kept.
constexpr std::size_t diagnostics_cap = 65536;

volatile sig_atomic_t running_launcher = 0;
Pipe wake_pipe;

void wake() {
  int saved = errno;
  char byte = 0;
  if (write(wake_pipe.write.get(), &byte, 1) < 0) {
    // The pipe is full: a wake-up is already pending.
  }
  errno = saved;
}

void on_child(int) { wake(); }

// Only what is safe in a handler: the run loop kills the rest.
void on_stop(int signal_number) {
  note_stop(signal_number);
  pid_t started = running_launcher;
  if (started > 0) kill(started, SIGKILL);
  wake();
}

void set_flags(int fd, int fd_flags, int status_flags) {
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | fd_flags);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | status_flags);
}

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The checker's ends of a run's pipes, and what it knows of the run.
struct Run {
  Fd in, out, err, diagnostics, status;
  RunProcesses processes;
  bool direct = false;  // no launcher in between
  bool sandboxed = false;
  bool served = false;  // in this process's served sandbox
  bool ready = false, ended = false;
  bool cleaned = false;  // served: the launcher made the sandbox as it was
  LaunchRecord end{};
  std::string record_bytes;  // a record not read whole yet
  std::string diagnostic_text;
  UsageWatch usage;
  // Why this tool stopped it, if it did.
  bool timed_out = false, too_much_stdout = false, too_much_stderr = false;
  int exec_errno = 0;
};

void close_all(Run& run) {
  for (Fd* fd : {&run.in, &run.out, &run.err, &run.diagnostics, &run.status}) fd->reset();
}

std::vector<std::string> launch_command(const std::string& path, const char* argument,
                                        const RunLimits& limits) {
  const Isolation& isolation = limits.isolation;
  if (isolation.trusted) {
    if (argument) return {path, argument};
    return {path};
  }
  std::vector<std::string> launcher_arguments;
  if (isolation.uid != 0) {
    launcher_arguments.push_back(launch_as_uid);
    launcher_arguments.push_back(std::to_string(isolation.uid));
  }
  if (isolation.sandbox) {
    launcher_arguments.push_back(launch_watch_files);
    if (limits.max_tasks > 0) {
      launcher_arguments.push_back(launch_max_tasks);
      launcher_arguments.push_back(std::to_string(limits.max_tasks));
    }
  }
  // The sandbox shows the program at its real path.
  launcher_arguments.push_back(isolation.sandbox ? real_path(path) : path);
  if (argument) launcher_arguments.push_back(argument);
  if (isolation.sandbox) return sandbox_command(*isolation.sandbox, launcher_arguments);
  launcher_arguments.insert(launcher_arguments.begin(), isolation.launcher);
  return launcher_arguments;
}

// Pipes, then the launcher with its five descriptors, or the program with
// its three; errno on failure, and whether posix_spawn gave it.
int start(Run& run, const std::vector<std::string>& command,
          const std::vector<std::string>& environment, const Fd& copy, bool& spawn_failed) {
  spawn_failed = false;
  Pipe in, out, err, diagnostics, status;
  for (Pipe* pipe : {&in, &out, &err, &diagnostics, &status})
    if (!make_high_pipe(*pipe)) return errno;  // what was made is closed on the way out
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& variable : environment)
    envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);
  int error = run.direct ? spawn_in_own_group(
                               argv.data(),
                               {{in.read.get(), 0}, {out.write.get(), 1}, {err.write.get(), 2}},
                               run.processes.started)
                         : spawn_in_own_group(argv.data(),
                                              {{in.read.get(), 0},
                                               {out.write.get(), 1},
                                               {diagnostics.write.get(), 2},
                                               {err.write.get(), launch_program_stderr_fd},
                                               {status.write.get(), launch_status_fd},
                                               {copy.get(), sandbox_copy_fd}},
                                              run.processes.started, envp.data());
  for (Fd* child_end : {&in.read, &out.write, &err.write, &diagnostics.write, &status.write})
    child_end->reset();
  run.in = std::move(in.write);
  run.out = std::move(out.read);
  run.err = std::move(err.read);
  run.diagnostics = std::move(diagnostics.read);
  run.status = std::move(status.read);
  if (run.direct) {
    run.diagnostics.reset();
    run.status.reset();
  }
  if (error) {
    close_all(run);
    spawn_failed = true;
    return error;
  }
  for (Fd* fd : {&run.in, &run.out, &run.err, &run.diagnostics, &run.status})
    if (fd->is_open()) set_flags(fd->get(), 0, O_NONBLOCK);
  return 0;
}

// The tasks of a run that are not the program's.
long helper_tasks(const Run& run);

// The run in this process's served sandbox: its cgroups made with bwrap
// and the launcher moved in (so that the program is born there), its pipes
// made and handed to the launcher. False, with nothing of it left (and the
// sandbox thrown away where it failed), when the run is to make a sandbox
// of its own.
bool start_served(Run& run, const std::string& path, const char* argument,
                  const RunLimits& limits) {
  const Isolation& isolation = limits.isolation;
  ServedHelpers helpers;
  if (!take_served_sandbox(*isolation.sandbox, isolation.uid, isolation.environment, setup_seconds,
                           helpers))
    return false;
  std::vector<pid_t> spared = {helpers.bwrap, helpers.launcher};
  Pipe in, out, err, status;
  for (Pipe* pipe : {&in, &out, &err, &status})
    if (!make_high_pipe(*pipe)) return false;
  if (!move_helpers_in(run.usage, helper_tasks(run), spared)) {
    end_served_sandbox();
    return false;
  }
  ServedRun request{real_path(path), argument,        isolation.uid,   limits.max_tasks,
                    in.read.get(),   out.write.get(), err.write.get(), status.write.get()};
  if (!send_served_run(request)) {
    move_helpers_out(run.usage, spared);
    remove_run_cgroups(run.usage.cgroups);
    end_served_sandbox();
    return false;
  }
  run.served = run.ready = true;
  run.processes.started = helpers.bwrap;
  run.processes.spared = spared;
  run.in = std::move(in.write);
  run.out = std::move(out.read);
  run.err = std::move(err.read);
  run.status = std::move(status.read);
  for (Fd* fd : {&run.in, &run.out, &run.err, &run.status}) set_flags(fd->get(), 0, O_NONBLOCK);
  return true;
}

// The launcher: started directly, or the first process inside bwrap.
pid_t launcher_of(const Run& run) {
  if (run.direct) return 0;
  if (!run.sandboxed) return run.processes.started;
  std::vector<pid_t> children = children_of(run.processes.started);
  return children.empty() ? 0 : children[0];
}

// The run's processes: the program's (all of this tool's descendants but
// the launcher and bwrap) and the helpers (those two).
void run_processes(const Run& run, std::vector<pid_t>& program, std::vector<pid_t>& helpers) {
  pid_t launcher = launcher_of(run);
  for (pid_t pid : descendants()) {
    bool helper = pid == run.processes.started || pid == launcher;
    for (pid_t spared : run.processes.spared) helper = helper || pid == spared;
    (helper ? helpers : program).push_back(pid);
  }
}

// The tasks of a run that are not the program's.
long helper_tasks(const Run& run) {
  if (run.direct) return 0;
  return run.sandboxed ? 2 : 1;
}

void take_record(Run& run, const LaunchRecord& record) {
  switch (record.event) {
    case LaunchEvent::ready:
      run.ready = true;
      break;
    case LaunchEvent::exec_failed:
      run.exec_errno = record.value;
      break;
    case LaunchEvent::started:
      run.processes.program_group = static_cast<pid_t>(record.value);
      break;
    case LaunchEvent::ended:
      run.ended = true;
      run.end = record;
      break;
    case LaunchEvent::files:
      run.usage.files_kib = static_cast<long>(record.peak_kib);
      break;
    case LaunchEvent::cleaned:
      run.cleaned = record.value == 1;
      break;
  }
}

void read_records(Run& run) {
  char buffer[sizeof(LaunchRecord) * 8];
  ssize_t got = read(run.status.get(), buffer, sizeof buffer);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (got <= 0) {
    run.status.reset();
    return;
  }
  run.record_bytes.append(buffer, static_cast<std::size_t>(got));
  while (run.record_bytes.size() >= sizeof(LaunchRecord)) {
    LaunchRecord record;
    std::memcpy(&record, run.record_bytes.data(), sizeof record);
    run.record_bytes.erase(0, sizeof record);
    take_record(run, record);
  }
}

// Reads what is there; stops reading (and kills the run) past the cap.
void read_stream(Fd& fd, std::string& into, std::size_t cap, bool& too_much, const Run& run) {
  char buffer[65536];
  ssize_t got = read(fd.get(), buffer, sizeof buffer);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (got <= 0) {
    fd.reset();
    return;
  }
  std::size_t room = cap + 1 - into.size();
  into.append(buffer, static_cast<std::size_t>(got) < room ? static_cast<std::size_t>(got) : room);
  if (into.size() > cap) {
    too_much = true;
    kill_descendants(run.processes);
    fd.reset();
  }
}

void write_input(Fd& fd, std::string_view input, std::size_t& written) {
  ssize_t put = write(fd.get(), input.data() + written, input.size() - written);
  if (put < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (put < 0) {
    // The program closed its input (EPIPE): what it did not read is its business.
    fd.reset();
    return;
  }
  written += static_cast<std::size_t>(put);
  if (written == input.size()) fd.reset();
}

int milliseconds_until(double deadline, double from) {
  double left = (deadline - from) * 1000 + 1;
  if (left < 0) return 0;
  return left > 1e6 ? 1000000 : static_cast<int>(left);
}

// Has the launcher (or bwrap) ended? It stays a zombie until reaped.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

void read_diagnostics(Run& run) {
  bool ignored = false;
  read_stream(run.diagnostics, run.diagnostic_text, diagnostics_cap, ignored, run);
}

// The state of the run's loop: deadlines and why it was stopped.
struct Clock {
  double start = now();
  double deadline = 0, kill_at = 0, drain_until = 0, next_sample = 0;
};

void poll_once(Run& run, RunResult& result, const RunLimits& limits, std::string_view input,
               std::size_t& written, int timeout) {
  pollfd fds[6] = {{wake_pipe.read.get(), POLLIN, 0}, {run.in.get(), POLLOUT, 0},
                   {run.out.get(), POLLIN, 0},        {run.err.get(), POLLIN, 0},
                   {run.status.get(), POLLIN, 0},     {run.diagnostics.get(), POLLIN, 0}};
  if (poll(fds, 6, timeout) < 0) return;
  if (fds[0].revents) {
    char drain[64];
    while (read(wake_pipe.read.get(), drain, sizeof drain) > 0) {
    }
  }
  if (run.in.is_open() && fds[1].revents) write_input(run.in, input, written);
  if (run.out.is_open() && fds[2].revents)
    read_stream(run.out, result.out, limits.stdout_cap, run.too_much_stdout, run);
  if (run.err.is_open() && fds[3].revents)
    read_stream(run.err, result.err, limits.stderr_cap, run.too_much_stderr, run);
  if (run.status.is_open() && fds[4].revents) read_records(run);
  if (run.diagnostics.is_open() && fds[5].revents) read_diagnostics(run);
}

// Once a limit is reached the run is killed, and the first limit reached
// is the one it failed on.
void watch_usage(Run& run, Clock& clock, double time) {
  if (!usage_sampled() || time < clock.next_sample || run.usage.over()) return;
  clock.next_sample = time + usage_sample_milliseconds / 1000.0;
  // This process keeps the program waiting only while it still has input
  // to give it; past that, its own waits (a busy machine's, at each
  // sample) are not the run's.
  if (!run.in.is_open()) run.usage.own_waits = false;
  std::vector<pid_t> program, helpers;
  run_processes(run, program, helpers);
  if (sample_usage(run.usage, program, helpers)) kill_descendants(run.processes);
}

int next_timeout(const Clock& clock, bool ended, double time) {
  int timeout = -1;
  if (ended)
    timeout = milliseconds_until(clock.drain_until, time);
  else if (clock.kill_at > 0 && time >= clock.kill_at)
    timeout = kill_again_milliseconds;  // killed, and not gone yet
  else if (clock.kill_at > 0)
    timeout = milliseconds_until(clock.kill_at, time);
  else if (clock.deadline > 0)
    timeout = milliseconds_until(clock.deadline, time);
  if (!ended && usage_sampled()) {
    int sample = milliseconds_until(clock.next_sample, time);
    if (timeout < 0 || sample < timeout) timeout = sample;
  }
  return timeout;
}

// SIGTERM to the program's process group, through the launcher if any.
// Where /proc cannot show the launcher in the sandbox, to every process of
// the run's uid, or else to bwrap, whose end ends the sandbox.
void terminate(const Run& run) {
  if (run.direct)
    kill(-run.processes.started, SIGTERM);
  else if (pid_t launcher = launcher_of(run))
    kill(launcher, SIGTERM);
  else if (run.processes.uid != 0)
    signal_uid(run.processes.uid, SIGTERM);
  else
    kill(run.processes.started, SIGTERM);
}

void run_loop(Run& run, RunResult& result, const RunLimits& limits, std::string_view input) {
  Clock clock;
  // Through the launcher, the limit counts from the program's start, which
  // the launcher reports: the sandbox's set-up is not the program's time,
  // and many checks at once can slow it down. Until then, the set-up has
  // setup_seconds besides.
  bool program_started = run.direct;
  double setup = program_started ? 0 : setup_seconds;
  clock.deadline = wall_limit(limits) > 0 ? clock.start + wall_limit(limits) + setup : 0;
  std::size_t written = 0;
  if (input.empty()) run.in.reset();
  bool ended = false;
  while (true) {
    if (!program_started && run.processes.program_group > 0) {
      program_started = true;
      if (clock.deadline > 0 && clock.kill_at == 0) clock.deadline = now() + wall_limit(limits);
    }
    if (!ended && (run.ended || has_ended(run.processes.started))) {
      ended = true;
      result.wall_seconds = now() - clock.start;
      kill_descendants(run.processes);  // whatever it left running
      clock.drain_until = now() + drain_seconds;
      run.in.reset();
    }
    if (ended && !run.out.is_open() && !run.err.is_open()) break;
    double time = now();
    if (ended && time >= clock.drain_until) break;
    if (stop_signal()) break;
    if (!ended) watch_usage(run, clock, time);
    if (!ended && clock.deadline > 0 && time >= clock.deadline && clock.kill_at == 0 &&
        !run.usage.over()) {
      run.timed_out = true;
      terminate(run);
      clock.kill_at = time + grace_seconds;
    }
    if (!ended && clock.kill_at > 0 && time >= clock.kill_at) {
      // A run whose processes cannot be found (or are stuck in the kernel)
      // is given up on, with whatever it left.
      if (time >= clock.kill_at + give_up_seconds) break;
      kill_descendants(run.processes);
    }
    poll_once(run, result, limits, input, written, next_timeout(clock, ended, time));
  }
  if (result.wall_seconds == 0) result.wall_seconds = now() - clock.start;
}

// The rest of the records and of bwrap's words, once every writer is gone,
// or what came within rest_seconds from one that never goes.
void read_rest(Run& run) {
  double until = now() + rest_seconds;
  while (run.status.is_open() || run.diagnostics.is_open()) {
    int timeout = milliseconds_until(until, now());
    pollfd fds[2] = {{run.status.get(), POLLIN, 0}, {run.diagnostics.get(), POLLIN, 0}};
    int ready = poll(fds, 2, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if (run.status.is_open() && fds[0].revents) read_records(run);
    if (run.diagnostics.is_open() && fds[1].revents) read_diagnostics(run);
  }
  run.status.reset();
  run.diagnostics.reset();
}

void take_status(int status, RunResult& result) {
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

void take_figures(Run& run, RunResult& result) {
  result.cpu_seconds =
      static_cast<double>(run.end.user_microseconds + run.end.system_microseconds) * 1e-6;
  result.wall_seconds = static_cast<double>(run.end.wall_microseconds) * 1e-6;
}

// A sandbox that ended without the program's status, when nothing here
// stopped it: bwrap failed, and its first line says why.
bool sandbox_failed(const Run& run) {
  bool stopped_here = run.timed_out || run.too_much_stdout || run.too_much_stderr ||
                      run.usage.over() || stop_signal();
  return run.sandboxed && !run.exec_errno && !stopped_here && !run.ended;
}

Ending ending_of(const Run& run, const RunResult& result) {
  if (run.exec_errno) return Ending::exec_failed;
  if (sandbox_failed(run)) return Ending::sandbox_failure;
  if (run.timed_out) return Ending::timed_out;
  if (run.usage.cpu_over) return Ending::cpu_limit;
  if (run.too_much_stdout || run.too_much_stderr) return Ending::output_cap;
  if (run.usage.tasks_over) return Ending::task_limit;
  if (run.usage.memory_over) return Ending::memory_limit;
  return result.signal != 0 ? Ending::signalled : Ending::exited;
}

void take_ending(Run& run, RunResult& result, int started_status, bool started_reaped) {
  if (run.ended) {
    take_status(run.end.value, result);
    take_figures(run, result);
  } else if (started_reaped) {
    // Direct, or the program killed an unsandboxed launcher: the end of the
    // process started is the closest there is to the program's.
    take_status(started_status, result);
  } else {
    result.signal = SIGKILL;  // never taken for a clean exit
  }
  result.peak_kib = run.usage.peak_kib;
  if (run.usage.cpu_seconds > result.cpu_seconds) result.cpu_seconds = run.usage.cpu_seconds;
  result.waits = run.usage.waits;
  result.exec_errno = run.exec_errno;
  result.capped = run.too_much_stdout ? Stream::out : Stream::err;
  result.ending = ending_of(run, result);
  if (result.ending != Ending::sandbox_failure) return;
  std::string words = run.diagnostic_text.substr(0, run.diagnostic_text.find('\n'));
  if (words.empty()) words = "bwrap said nothing";
  result.sandbox_error =
      run.ready ? "ended before the program's status was known" : "could not be made: " + words;
}

// The launcher's last records: the sandbox is used again only when it
// says it is clean, and nothing here doubts it.
void finish_served(Run& run) {
  run.in.reset();
  run.out.reset();
  run.err.reset();
  read_rest(run);
  if (!run.cleaned || stop_signal() || has_ended(run.processes.started)) end_served_sandbox();
}

void make_wake_pipe() {
  make_high_pipe(wake_pipe);
  set_flags(wake_pipe.read.get(), 0, O_NONBLOCK);
  set_flags(wake_pipe.write.get(), 0, O_NONBLOCK);
}

}  // namespace

double wall_limit(const RunLimits& limits) {
  return limits.wall_seconds > 0 ? limits.wall_seconds : 2 * limits.seconds;
}

bool run_starved(const RunResult& result, const RunLimits& limits) {
  return result.ending == Ending::timed_out && starved(result.waits, limits.seconds);
}

void become_worker() {
  // No child of the worker exists yet, so no wake-up can be lost here.
  wake_pipe.read.reset();
  wake_pipe.write.reset();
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

OrError<RunResult> run_program(const std::string& path, std::string_view input,
                               const RunLimits& limits, const char* argument) {
  RunResult result;
  become_subreaper();
  Run run;
  run.direct = limits.isolation.trusted;
  run.sandboxed = limits.isolation.sandbox != nullptr;
  run.usage.memory_limit_kib = limits.memory_kib;
  run.usage.max_tasks = limits.max_tasks;
  run.usage.cpu_limit_seconds = limits.seconds;
  run.processes.sandboxed = run.sandboxed;
  run.processes.uid = run.direct || limits.isolation.uid_shared ? 0 : limits.isolation.uid;
  if (!run.direct) start_usage_watch(run.usage);
  if (!(run.sandboxed && start_served(run, path, argument, limits))) {
    // A served sandbox outlives every run, each of which spares it.
    run.processes.spared = served_sandbox_helpers();
    std::vector<std::string> command = launch_command(path, argument, limits);
    bool spawn_failed = false;
    Fd copy = run.sandboxed ? open_program_copy(*limits.isolation.sandbox) : Fd();
    // In cgroups of its own where there are any: the run is born there.
    bool in_cgroups = !run.direct && enter_usage_cgroups(run.usage, helper_tasks(run));
    int failure = start(run, command, limits.isolation.environment, copy, spawn_failed);
    if (in_cgroups) leave_usage_cgroups(run.usage);
    copy.reset();
    if (failure) {
      finish_usage_watch(run.usage, 0, 0);
      // posix_spawn reports exec's error: the program's when it is started
      // directly, else the launcher's or bwrap's, which is this tool's failure.
      if (spawn_failed && run.direct) {
        result.exec_errno = failure;
        result.ending = Ending::exec_failed;
        return result;
      }
      return setup_error((spawn_failed ? "cannot start " + command[0] + ": " : std::string()) +
                         std::strerror(failure));
    }
  }
  running_launcher = run.processes.started;
  run_loop(run, result, limits, input);
  int started_status = 0;
  bool started_reaped = false;
  // What is left in the run's cgroups is the program's alone.
  if (run.served) move_helpers_out(run.usage, run.processes.spared);
  kill_run_cgroups(run.usage.cgroups);
  kill_and_reap_all(run.processes, started_status, started_reaped, wake_pipe.read.get());
  if (run.served) finish_served(run);
  double program_cpu =
      static_cast<double>(run.end.user_microseconds + run.end.system_microseconds) * 1e-6;
  finish_usage_watch(run.usage, run.ended ? static_cast<long>(run.end.peak_kib) : 0,
                     run.ended ? program_cpu : 0);
  running_launcher = 0;
  run.in.reset();
  run.out.reset();
  run.err.reset();
  read_rest(run);
  take_ending(run, result, started_status, started_reaped);
  return result;
}
