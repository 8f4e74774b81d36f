#include "cli/class_workers.h"

#include <fcntl.h>
#include <poll.h>
#ifdef __linux__
#include <sched.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "run/fd.h"
#include "run/stop_signal.h"

namespace {

// How often the parent looks at stop_signal() when no worker speaks.
constexpr int poll_milliseconds = 200;
// A stopped worker ends its run and exits well within this.
constexpr double stop_seconds = 5;

struct Worker {
  std::size_t index = 0;
  unsigned slot = 0;
  pid_t pid = -1;
  Fd fd;  // the read end of its pipe
  std::string bytes;
};

[[noreturn]] void be_worker(int fd, std::size_t index, unsigned slot,
                            const std::function<std::string(std::size_t, unsigned)>& work) {
  std::string bytes = work(index, slot);
  if (int signal_number = stop_signal()) _exit(128 + signal_number);
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t put = write(fd, bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) _exit(1);
    written += static_cast<std::size_t>(put);
  }
  // _exit: the parent's atexit handlers and stdio buffers are not the worker's.
  _exit(0);
}

// The lowest slot no active worker holds.
unsigned free_slot(const std::vector<Worker>& active) {
  for (unsigned slot = 0;; ++slot) {
    bool held = false;
    for (const Worker& worker : active) held = held || worker.slot == slot;
    if (!held) return slot;
  }
}

OrError<void> start_worker(std::size_t index,
                           const std::function<std::string(std::size_t, unsigned)>& work,
                           std::vector<Worker>& active) {
  unsigned slot = free_slot(active);
  int fds[2];
  if (pipe(fds) != 0) {
    return setup_error(std::string("cannot make a pipe for a worker: ") + std::strerror(errno));
  }
  Pipe result{Fd(fds[0]), Fd(fds[1])};
  fcntl(result.read.get(), F_SETFD, FD_CLOEXEC);
  fcntl(result.write.get(), F_SETFD, FD_CLOEXEC);
  std::fflush(nullptr);  // or the worker would write the parent's buffers again
  pid_t pid = fork();
  if (pid == 0) {
    result.read.reset();
    for (Worker& other : active) other.fd.reset();
    be_worker(result.write.get(), index, slot, work);
  }
  result.write.reset();
  if (pid < 0) {
    return setup_error(std::string("cannot start a worker process: ") + std::strerror(errno));
  }
  fcntl(result.read.get(), F_SETFL, fcntl(result.read.get(), F_GETFL) | O_NONBLOCK);
  active.push_back({index, slot, pid, std::move(result.read), {}});
  return {};
}

std::string how_it_ended(int status) {
  if (WIFSIGNALED(status))
    return "the worker grading it was killed by signal " + std::to_string(WTERMSIG(status));
  return "the worker grading it ended with status " + std::to_string(WEXITSTATUS(status));
}

WorkerResult reap(Worker& worker) {
  worker.fd.reset();
  int status = 0;
  while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
  }
  WorkerResult result;
  result.complete = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (result.complete)
    result.bytes = std::move(worker.bytes);
  else
    result.failure = how_it_ended(status);
  return result;
}

// Whether the worker has ended, after waiting for it until deadline
// (CLOCK_MONOTONIC seconds) at most.
bool ended_by(const Worker& worker, double deadline) {
  while (true) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(worker.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == worker.pid)
      return true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 >= deadline)
      return false;
    timespec pause{0, 10000000};
    nanosleep(&pause, nullptr);
  }
}

// SIGTERM, which a worker takes as a stop at its next run; SIGKILL to one
// that has not ended within stop_seconds.
void stop_all(std::vector<Worker>& active) {
  for (const Worker& worker : active) kill(worker.pid, SIGTERM);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  double deadline =
      static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 + stop_seconds;
  for (Worker& worker : active) {
    if (!ended_by(worker, deadline)) kill(worker.pid, SIGKILL);
    reap(worker);
  }
  active.clear();
}

// Reads what the worker sent; true when it has closed its end.
bool read_some(Worker& worker) {
  char buffer[65536];
  while (true) {
    ssize_t got = read(worker.fd.get(), buffer, sizeof buffer);
    if (got > 0) {
      worker.bytes.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  }
}

}  // namespace

OrError<ClassEnd> run_workers(
    std::size_t count, unsigned jobs, const std::function<std::string(std::size_t, unsigned)>& work,
    const std::function<void(std::size_t, WorkerResult)>& deliver,
    const std::function<void(std::size_t, const WorkerResult&)>& finished) {
  if (jobs == 0) jobs = 1;
  std::vector<Worker> active;
  std::vector<std::optional<WorkerResult>> results(count);
  std::size_t next = 0, delivered = 0;
  while (delivered < count) {
    if (stop_signal()) {
      stop_all(active);
      return ClassEnd::stopped;
    }
    while (active.size() < jobs && next < count) {
      if (OrError<void> started = start_worker(next, work, active); !started) {
        stop_all(active);
        return started.error();
      }
      ++next;
    }
    std::vector<pollfd> fds;
    for (const Worker& worker : active) fds.push_back({worker.fd.get(), POLLIN, 0});
    if (poll(fds.data(), static_cast<nfds_t>(fds.size()), poll_milliseconds) < 0 &&
        errno != EINTR) {
      Error error =
          setup_error(std::string("cannot wait for the workers: ") + std::strerror(errno));
      stop_all(active);
      return error;
    }
    for (std::size_t i = active.size(); i-- > 0;) {
      if (fds[i].revents == 0 || !read_some(active[i])) continue;
      results[active[i].index] = reap(active[i]);
      if (finished) finished(active[i].index, *results[active[i].index]);
      active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
    }
    while (delivered < count && results[delivered] && !stop_signal()) {
      deliver(delivered, std::move(*results[delivered]));
      results[delivered].reset();
      ++delivered;
    }
  }
  return stop_signal() ? ClassEnd::stopped : ClassEnd::done;
}

unsigned processor_count() {
#ifdef __linux__
  // The processors this process may run on, which a container or taskset
  // may hold below those online.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}
