/*
 * Runs a child process on temporary files rather than pipes, so a child that writes a lot cannot
 * block while the parent waits for it to end. The input is written and rewound before the fork,
 * and the output is read only after the wait.
 */
#include "run_program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

int temporary_file() {
  char name[] = "/tmp/primesplit-test-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  // The open descriptor keeps the file alive, and nothing is left behind once it is closed.
  unlink(name);
  return fd;
}

std::string contents(int fd) {
  std::string text;
  char chunk[4096];
  // The child's writes moved the shared offset to the end.
  lseek(fd, 0, SEEK_SET);
  for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(got));
  return text;
}

}  // namespace

RunResult run_program(const std::string& path, const std::vector<std::string>& argv,
                      const std::string& input, const char* stdout_path) {
  const int in = temporary_file();
  if (::write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    throw std::runtime_error("cannot write test input");
  lseek(in, 0, SEEK_SET);
  const int out = stdout_path ? open(stdout_path, O_WRONLY) : temporary_file();
  const int err = temporary_file();
  if (out < 0) throw std::runtime_error("cannot open standard output");

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(path.c_str(), args.data());
    // Reached only if execv fails; _exit leaves the stdio buffers copied from the parent
    // unflushed.
    _exit(127);
  }
  int wait_status = 0;
  rusage usage{};
  wait4(child, &wait_status, 0, &usage);

  RunResult result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.max_rss_kb = usage.ru_maxrss;
  // Parent and child share one file offset, so it shows how far the child read.
  result.input_consumed = lseek(in, 0, SEEK_CUR);
  result.out = stdout_path ? "" : contents(out);
  result.err = contents(err);
  // A child killed by signal 11 gives 139.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  close(in);
  close(out);
  close(err);
  return result;
}
