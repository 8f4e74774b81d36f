// A process forked from the tool to run programs (as a class run's worker)
// does not inherit the subreaper role; run_program takes it, so that what a
// program leaves behind still ends with its run there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run/run_program.h"

namespace {

std::string scratch_file(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/primesplit-containment-" +
         std::to_string(getpid()) + "-" + name;
}

// A program that leaves a process in a session of its own, which writes its
// pid and sleeps.
std::string leaving_program(const std::string& pid_file) {
  std::string path = scratch_file("program");
  FILE* file = std::fopen(path.c_str(), "w");
  std::fprintf(file,
               "#!/bin/sh\nsetsid sh -c 'echo $$ >%s.tmp && mv %s.tmp %s && exec sleep 30' "
               "</dev/null >/dev/null 2>&1 &\nwhile [ ! -s %s ]; do sleep 0.01; done\n",
               pid_file.c_str(), pid_file.c_str(), pid_file.c_str(), pid_file.c_str());
  std::fclose(file);
  chmod(path.c_str(), 0755);
  return path;
}

// In a forked worker: runs the program, then tells whether what it left
// is gone (exit 0), still alive (exit 1) or the run failed (exit 2).
[[noreturn]] void work(const std::string& program, const std::string& pid_file) {
  install_signal_handlers();
  RunLimits limits{10, 1 << 20, 1 << 20, 0, {false, nullptr, false, PRIMESPLIT_COMPARE_LAUNCH, {}}};
  OrError<RunResult> result = run_program(program, "", limits);
  if (!result || result->ending != Ending::exited) _exit(2);
  FILE* file = std::fopen(pid_file.c_str(), "r");
  long left = 0;
  if (!file || std::fscanf(file, "%ld", &left) != 1) _exit(2);
  std::fclose(file);
  bool alive = kill(static_cast<pid_t>(left), 0) == 0;
  if (alive) kill(static_cast<pid_t>(left), SIGKILL);
  _exit(alive ? 1 : 0);
}

TEST(Worker, WhatTheProgramLeftEndsWithItsRun) {
#ifndef __linux__
  GTEST_SKIP() << "only Linux has a subreaper";
#endif
  std::string pid_file = scratch_file("left");
  std::string program = leaving_program(pid_file);
  pid_t worker = fork();
  ASSERT_GE(worker, 0);
  if (worker == 0) work(program, pid_file);
  int status = 0;
  while (waitpid(worker, &status, 0) < 0 && errno == EINTR) {
  }
  std::remove(program.c_str());
  std::remove(pid_file.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 2) << "the run itself failed";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the process it left outlived the run";
}

}  // namespace
