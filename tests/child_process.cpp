#include "child_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// Descriptors of the test itself must not reach the child: a stray copy of
// a pipe's read end would keep the pipe open.
void keep_from_child(int fd) { fcntl(fd, F_SETFD, FD_CLOEXEC); }

int temporary_file() {
  char name[] = "/tmp/primesplit-test-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  unlink(name);
  keep_from_child(fd);
  return fd;
}

std::string contents(int fd) {
  std::string text;
  char chunk[4096];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(got));
  return text;
}

int input_file(const std::string& input) {
  const int in = temporary_file();
  if (::write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    throw std::runtime_error("cannot write test input");
  lseek(in, 0, SEEK_SET);
  return in;
}

// Memcheck, when the build runs the program under it. Memcheck cannot pass
// on argv[0], so the program then sees its path as its name.
#ifdef PRIMESPLIT_MEMCHECK
constexpr const char* memcheck = PRIMESPLIT_MEMCHECK;
constexpr const char* memcheck_logs = PRIMESPLIT_MEMCHECK_LOGS;
#else
constexpr const char* memcheck = nullptr;
constexpr const char* memcheck_logs = "";
#endif

// Valgrind writes its log to this descriptor, which the child opens on a
// file of its own: a log file that valgrind opened itself could take the
// place of a closed standard output.
constexpr int memcheck_log_fd = 9;

// A launcher that the build starts the program with, such as wine for a
// Windows executable; it, too, names the program by its path.
#ifdef PRIMESPLIT_LAUNCHER
constexpr const char* launcher = PRIMESPLIT_LAUNCHER;
#else
constexpr const char* launcher = nullptr;
#endif

const char* executable(const std::string& path) {
  return memcheck ? memcheck : launcher ? launcher : path.c_str();
}

// Each run leaves a log of its own, which the memcheck run reads at the end
// to make sure that valgrind really ran.
void open_memcheck_log() {
  mkdir(memcheck_logs, 0755);
  const std::string log = std::string(memcheck_logs) + "/" + std::to_string(getpid()) + ".log";
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || dup2(fd, memcheck_log_fd) < 0) _exit(125);
  close(fd);
}

std::vector<std::string> command_line(const std::string& path,
                                      const std::vector<std::string>& argv) {
  if (launcher) {
    std::vector<std::string> line = {launcher, path};
    if (argv.size() > 1) line.insert(line.end(), argv.begin() + 1, argv.end());
    return line;
  }
  if (!memcheck) return argv;
  // 99 is no status of the program's own.
  std::vector<std::string> line = {memcheck,
                                   "--log-fd=" + std::to_string(memcheck_log_fd),
                                   "--error-exitcode=99",
                                   "--leak-check=full",
                                   "--errors-for-leak-kinds=definite,indirect",
                                   "--",
                                   path};
  if (argv.size() > 1) line.insert(line.end(), argv.begin() + 1, argv.end());
  return line;
}

struct Child {
  pid_t pid;
  int in;
  int err;
  std::chrono::steady_clock::time_point started;
};

// Starts the program with standard output on out, or closed if out is -1.
Child start(const std::string& path, const std::vector<std::string>& argv, const std::string& input,
            int out, const ChildSetup& setup) {
  const int in = input_file(input);
  const int err = temporary_file();
  const std::vector<std::string> line = command_line(path, argv);
  std::vector<char*> args;
  for (const std::string& arg : line) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (memcheck) open_memcheck_log();
    dup2(in, 0);
    if (out >= 0)
      dup2(out, 1);
    else
      close(1);
    dup2(err, 2);
    std::signal(SIGPIPE, setup.sigpipe_ignored ? SIG_IGN : SIG_DFL);
    if (setup.memory_limit != 0) {
      const rlimit limit{setup.memory_limit, setup.memory_limit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    execv(executable(path), args.data());
    _exit(127);
  }
  return {child, in, err, started};
}

// Waits for the child; the caller fills in out.
ChildRun finish(const Child& child) {
  int wait_status = 0;
  rusage usage{};
  wait4(child.pid, &wait_status, 0, &usage);
  ChildRun result;
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - child.started).count();
  result.max_rss_kb = usage.ru_maxrss;
  result.input_consumed = lseek(child.in, 0, SEEK_CUR);
  result.err = contents(child.err);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  close(child.in);
  close(child.err);
  return result;
}

// The child's standard output: the end it is given (-1: closed) and, for a
// pipe, the end this process reads (-1 once the reader has gone).
struct StdoutEnds {
  int child = -1;
  int reader = -1;
};

StdoutEnds open_stdout(const ChildSetup& setup) {
  if (setup.pipe_reader_bytes) {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
    keep_from_child(ends[0]);
    keep_from_child(ends[1]);
    if (*setup.pipe_reader_bytes == 0) {
      close(ends[0]);
      ends[0] = -1;
    }
    return {ends[1], ends[0]};
  }
  if (setup.stdout_closed) return {};
  const int out =
      setup.stdout_path ? open(setup.stdout_path, O_WRONLY | O_CLOEXEC) : temporary_file();
  if (out < 0) throw std::runtime_error("cannot open standard output");
  return {out, -1};
}

// Reads up to bytes from the pipe, then closes it, as head -c does.
std::string read_then_close(int reader, std::size_t bytes) {
  std::string text;
  char chunk[4096];
  while (text.size() < bytes) {
    const ssize_t got = ::read(reader, chunk, std::min(sizeof chunk, bytes - text.size()));
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  close(reader);
  return text;
}

}  // namespace

ChildSetup stdout_on(const char* path) {
  ChildSetup setup;
  setup.stdout_path = path;
  return setup;
}

ChildSetup stdout_closed() {
  ChildSetup setup;
  setup.stdout_closed = true;
  return setup;
}

ChildSetup stdout_into_pipe(std::size_t reader_bytes, bool sigpipe_ignored) {
  ChildSetup setup;
  setup.pipe_reader_bytes = reader_bytes;
  setup.sigpipe_ignored = sigpipe_ignored;
  return setup;
}

ChildSetup memory_limited(std::size_t bytes) {
  ChildSetup setup;
  setup.memory_limit = bytes;
  return setup;
}

ChildRun run_child(const std::string& path, const std::vector<std::string>& argv,
                   const std::string& input, const ChildSetup& setup) {
  const StdoutEnds out = open_stdout(setup);
  const Child child = start(path, argv, input, out.child, setup);
  if (setup.pipe_reader_bytes) {
    // The child holds the write end now: the reader sees the end of the
    // pipe when the child closes it.
    close(out.child);
    const std::string read_text =
        out.reader >= 0 ? read_then_close(out.reader, *setup.pipe_reader_bytes) : "";
    ChildRun result = finish(child);
    result.out = read_text;
    return result;
  }
  ChildRun result = finish(child);
  const bool captured = !setup.stdout_closed && !setup.stdout_path;
  if (captured) result.out = contents(out.child);
  if (out.child >= 0) close(out.child);
  return result;
}

bool under_wrapper() { return memcheck != nullptr || launcher != nullptr; }

std::string name_seen(const std::string& path, const std::vector<std::string>& argv) {
  if (memcheck) return path;
  // Wine shows the Unix root as drive Z:.
  if (launcher) {
    std::string name = "Z:" + path;
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
  }
  return argv.empty() ? "" : argv[0];
}
