#include "run/run_pool.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <type_traits>

#include "run/process_tree.h"
#include "run/served_sandbox.h"
#include "run/stop_signal.h"

namespace {

// How often the pool looks at stop_signal() when no slot speaks.
constexpr int poll_milliseconds = 200;

// A request or a result on its way: numbers copied whole (both ends are
// the same executable), then strings, each its length and its bytes; the
// frame starts with the length of the rest.
class Frame {
 public:
  template <class T>
  void put(const T& value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void put_text(const std::string& text) {
    put<std::uint64_t>(text.size());
    bytes_ += text;
  }
  std::string framed() const {
    Frame whole;
    whole.put<std::uint64_t>(bytes_.size());
    return whole.bytes_ + bytes_;
  }

 private:
  std::string bytes_;
};

class Unframe {
 public:
  explicit Unframe(const std::string& bytes) : bytes_(bytes) {}
  template <class T>
  bool get(T& value) {
    if (bytes_.size() - at_ < sizeof value) return false;
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return true;
  }
  bool get_text(std::string& text) {
    std::uint64_t size = 0;
    if (!get(size) || size > bytes_.size() - at_) return false;
    text.assign(bytes_, at_, size);
    at_ += size;
    return true;
  }
  bool at_end() const { return at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
};

std::string encode_request(const RunRequest& request) {
  Frame frame;
  const RunLimits& limits = request.limits;
  frame.put(limits.seconds);
  frame.put<std::uint64_t>(limits.stdout_cap);
  frame.put<std::uint64_t>(limits.stderr_cap);
  frame.put(limits.memory_kib);
  frame.put(limits.wall_seconds);
  frame.put(limits.max_tasks);
  frame.put(limits.isolation.trusted);  // the rest is the slot's own copy
  frame.put_text(request.path);
  frame.put_text(request.argument);
  frame.put_text(request.input);
  return frame.framed();
}

bool decode_request(const std::string& bytes, const Isolation& isolation, RunRequest& request) {
  Unframe frame(bytes);
  RunLimits& limits = request.limits;
  std::uint64_t stdout_cap = 0, stderr_cap = 0;
  bool trusted = true;
  bool read = frame.get(limits.seconds) && frame.get(stdout_cap) && frame.get(stderr_cap) &&
              frame.get(limits.memory_kib) && frame.get(limits.wall_seconds) &&
              frame.get(limits.max_tasks) && frame.get(trusted) && frame.get_text(request.path) &&
              frame.get_text(request.argument) && frame.get_text(request.input) && frame.at_end();
  limits.stdout_cap = stdout_cap;
  limits.stderr_cap = stderr_cap;
  limits.isolation = trusted ? Isolation{} : isolation;
  return read;
}

// A run this tool could not set up goes as its error's words alone.
std::string encode_result(const OrError<RunResult>& run) {
  static const RunResult none;
  const RunResult& result = run ? *run : none;
  std::string system_error = run ? "" : run.error().message;
  Frame frame;
  frame.put(result.ending);
  frame.put(result.status);
  frame.put(result.signal);
  frame.put(result.exec_errno);
  frame.put(result.capped);
  frame.put(result.wall_seconds);
  frame.put(result.cpu_seconds);
  frame.put(result.peak_kib);
  static_assert(std::is_trivially_copyable_v<RunWaits>);
  frame.put(result.waits);
  frame.put_text(result.sandbox_error);
  frame.put_text(result.out);
  frame.put_text(result.err);
  frame.put_text(system_error);
  return frame.framed();
}

std::optional<OrError<RunResult>> decode_result(const std::string& bytes) {
  Unframe frame(bytes);
  RunResult result;
  std::string system_error;
  bool read = frame.get(result.ending) && frame.get(result.status) && frame.get(result.signal) &&
              frame.get(result.exec_errno) && frame.get(result.capped) &&
              frame.get(result.wall_seconds) && frame.get(result.cpu_seconds) &&
              frame.get(result.peak_kib) && frame.get(result.waits) &&
              frame.get_text(result.sandbox_error) && frame.get_text(result.out) &&
              frame.get_text(result.err) && frame.get_text(system_error) && frame.at_end();
  if (!read) return std::nullopt;
  if (!system_error.empty()) return OrError<RunResult>(setup_error(system_error));
  return OrError<RunResult>(std::move(result));
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t put = write(fd, bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    written += static_cast<std::size_t>(put);
  }
  return true;
}

bool read_exactly(int fd, std::string& bytes, std::size_t size) {
  bytes.resize(size);
  std::size_t got = 0;
  while (got < size) {
    ssize_t part = read(fd, bytes.data() + got, size - got);
    if (part < 0 && errno == EINTR) continue;
    if (part <= 0) return false;
    got += static_cast<std::size_t>(part);
  }
  return true;
}

// A whole frame, without its length, once the bytes hold one.
bool take_frame(std::string& bytes, std::string& frame) {
  std::uint64_t size = 0;
  if (bytes.size() < sizeof size) return false;
  std::memcpy(&size, bytes.data(), sizeof size);
  if (bytes.size() - sizeof size < size) return false;
  frame = bytes.substr(sizeof size, size);
  bytes.erase(0, sizeof size + size);
  // A slot sends one result at a time: nothing is kept of its buffer, which
  // a run's outputs made large.
  if (bytes.empty()) std::string().swap(bytes);
  return true;
}

// Every descriptor but the standard ones and the slot's own two, so that
// no other slot's pipe (or a class worker's) stays open here.
void close_all_but(int keep, int also_keep) {
  std::vector<int> open;
  if (DIR* dir = opendir("/dev/fd")) {
    int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
      int fd = std::atoi(entry->d_name);
      if (fd > 2 && fd != own && fd != keep && fd != also_keep) open.push_back(fd);
    }
    closedir(dir);
  }
  for (int fd : open) close(fd);
}

// A slot's life: a request, its run, its result, until the pool closes its
// end or a stop; _exit, since the parent's atexit handlers and stdio
// buffers are not the slot's.
[[noreturn]] void be_slot(int requests, int results, pid_t parent, const Isolation& isolation) {
#ifdef __linux__
  // Stopped with the tool, even when it is killed: the stop kills this
  // slot's run as Ctrl-C would.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(1);
#else
  (void)parent;
#endif
  close_all_but(requests, results);
  become_worker();
  // Each way out ends the slot's served sandbox first, and reaps its bwrap.
  auto leave = [](int status) {
    end_served_sandbox();
    _exit(status);
  };
  while (true) {
    std::string length, bytes;
    std::uint64_t size = 0;
    if (!read_exactly(requests, length, sizeof size)) leave(0);
    std::memcpy(&size, length.data(), sizeof size);
    RunRequest request;
    if (!read_exactly(requests, bytes, size) || !decode_request(bytes, isolation, request))
      leave(1);
    const char* argument = request.argument.empty() ? nullptr : request.argument.c_str();
    OrError<RunResult> run = run_program(request.path, request.input, request.limits, argument);
    if (int signal_number = stop_signal()) leave(128 + signal_number);
    if (!write_all(results, encode_result(run))) leave(1);
  }
}

std::string how_it_ended(int status) {
  if (WIFSIGNALED(status))
    return "a process running checks was killed by signal " + std::to_string(WTERMSIG(status));
  return "a process running checks ended with status " + std::to_string(WEXITSTATUS(status));
}

int reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

RunPool::RunPool(std::size_t slots, Isolation isolation, Tokens tokens,
                 std::vector<uid_t> slot_uids)
    : most_(slots ? slots : 1),
      isolation_(std::move(isolation)),
      slot_uids_(std::move(slot_uids)),
      tokens_(tokens) {
  // What a slot killed from outside leaves behind comes here to be reaped.
  become_subreaper();
}

RunPool::~RunPool() {
  for (std::size_t i = slots_.size(); i-- > 0;) end_slot(i);
  give_back_tokens();
}

std::size_t RunPool::busy() const {
  std::size_t count = 0;
  for (const Slot& slot : slots_) count += slot.busy;
  return count;
}

// Every slot busy: one more, if a token can be had at once.
std::size_t RunPool::slots() {
  if (tokens_.take < 0) return most_;
  while (held_ + 1 < most_ && busy() >= held_ + 1) {
    char token = 0;
    if (read(tokens_.take, &token, 1) != 1) break;
    ++held_;
  }
  return held_ + 1;
}

// The tokens beyond the runs under way, for the other workers to take.
void RunPool::give_back_tokens() {
  std::size_t needed = busy() > 0 ? busy() - 1 : 0;
  for (; held_ > needed; --held_) {
    char token = '+';
    if (write(tokens_.give, &token, 1) != 1) break;
  }
}

OrError<void> RunPool::fork_slot() {
  int requests[2], results[2];
  if (pipe(requests) != 0)
    return setup_error(std::string("cannot make a pipe for checks: ") + std::strerror(errno));
  Pipe to_slot{Fd(requests[0]), Fd(requests[1])};
  if (pipe(results) != 0)
    return setup_error(std::string("cannot make a pipe for checks: ") + std::strerror(errno));
  Pipe from_slot{Fd(results[0]), Fd(results[1])};
  for (int fd : {requests[0], requests[1], results[0], results[1]}) fcntl(fd, F_SETFD, FD_CLOEXEC);
  // A uid of its own, which no other slot's runs have: each run can then
  // be contained by its uid.
  Isolation own = isolation_;
  for (uid_t uid : slot_uids_) {
    bool held = false;
    for (const Slot& other : slots_) held = held || other.uid == uid;
    if (held) continue;
    own.uid = uid;
    own.uid_shared = false;
    break;
  }
  std::fflush(nullptr);  // or the slot could write the parent's buffers again
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) be_slot(to_slot.read.get(), from_slot.write.get(), parent, own);
  to_slot.read.reset();
  from_slot.write.reset();
  if (pid < 0)
    return setup_error(std::string("cannot start a process for checks: ") + std::strerror(errno));
  fcntl(from_slot.read.get(), F_SETFL, fcntl(from_slot.read.get(), F_GETFL) | O_NONBLOCK);
  Slot slot;
  slot.pid = pid;
  slot.uid = own.uid;
  slot.to = std::move(to_slot.write);
  slot.from = std::move(from_slot.read);
  slots_.push_back(std::move(slot));
  return {};
}

// A busy slot is told to stop and its run is killed there; an idle one
// ends when it reads the end of its requests.
void RunPool::end_slot(std::size_t i) {
  Slot& slot = slots_[i];
  if (slot.busy) kill(slot.pid, SIGTERM);
  slot.to.reset();
  slot.from.reset();
  reap(slot.pid);
  slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(i));
}

OrError<void> RunPool::start(std::size_t tag, const RunRequest& request) {
  std::size_t i = 0;
  while (i < slots_.size() && slots_[i].busy) ++i;
  if (i == slots_.size()) {
    if (slots_.size() >= most_) return setup_error("every process running checks is busy");
    if (OrError<void> forked = fork_slot(); !forked) return forked;
  }
  Slot& slot = slots_[i];
  if (!write_all(slot.to.get(), encode_request(request))) {
    slot.to.reset();
    slot.from.reset();
    std::string how = how_it_ended(reap(slot.pid));
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(i));
    return setup_error(how);
  }
  slot.busy = true;
  slot.tag = tag;
  return {};
}

OrError<Finished> RunPool::next() {
  while (true) {
    if (stop_signal()) {
      cancel();
      return stopped_error();
    }
    // A result begun is read whole before any other, which waits in its
    // pipe: one run's outputs at a time in this process, however many end.
    std::vector<pollfd> fds;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (!slots_[i].busy) continue;
      if (!slots_[i].bytes.empty()) {
        fds.assign(1, {slots_[i].from.get(), POLLIN, 0});
        which.assign(1, i);
        break;
      }
      fds.push_back({slots_[i].from.get(), POLLIN, 0});
      which.push_back(i);
    }
    if (fds.empty()) return setup_error("no run is under way");
    if (poll(fds.data(), static_cast<nfds_t>(fds.size()), poll_milliseconds) < 0 && errno != EINTR)
      return setup_error(std::string("cannot wait for the checks: ") + std::strerror(errno));
    for (std::size_t k = 0; k < fds.size(); ++k) {
      if (fds[k].revents == 0) continue;
      Slot& slot = slots_[which[k]];
      char buffer[65536];
      ssize_t got = read(slot.from.get(), buffer, sizeof buffer);
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (got > 0) slot.bytes.append(buffer, static_cast<std::size_t>(got));
      std::string frame;
      if (take_frame(slot.bytes, frame)) {
        slot.busy = false;
        give_back_tokens();
        std::optional<OrError<RunResult>> run = decode_result(frame);
        if (!run) return setup_error("a process running checks sent a result that cannot be read");
        return Finished{slot.tag, std::move(*run)};
      }
      if (got > 0) continue;
      // The slot ended without its result, or its pipe broke.
      if (got < 0) kill(slot.pid, SIGTERM);
      slot.to.reset();
      slot.from.reset();
      int status = reap(slot.pid);
      slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(which[k]));
      if (stop_signal()) break;  // its stop, seen at the top
      return setup_error(how_it_ended(status));
    }
  }
}

void RunPool::cancel() {
  for (std::size_t i = slots_.size(); i-- > 0;)
    if (slots_[i].busy) end_slot(i);
  give_back_tokens();
}
