#include "solver_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace primesplit {

void use_as_stdin(const std::string& text) {
  char path[] = "/tmp/primesplit-stdin-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  EXPECT_NE(std::freopen(path, "rb", stdin), nullptr);
  std::remove(path);
}

SolverRun run_solver(int (*solver)(), const std::string& text) {
  use_as_stdin(text);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  SolverRun run;
  run.status = solver();
  run.out = testing::internal::GetCapturedStdout();
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

bool has_tail(const std::string& reports) {
  return reports.find("\n1 x ") != std::string::npos ||
         reports.find(" x 1 x ") != std::string::npos;
}

}  // namespace primesplit
