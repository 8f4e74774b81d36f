/*
 * Points standard input at a temporary file and runs a solver in this process with both output
 * streams captured. The input must be in place before the solver starts, and it stays in place
 * after the run.
 */
#include "solver_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace primesplit {

// Windows cannot remove a file that is open; there "D" removes it when
// standard input next changes.
#ifdef _WIN32
constexpr const char* read_and_remove = "rbD";
#else
constexpr const char* read_and_remove = "rb";
#endif

void use_as_stdin(const std::string& text) {
  char path[] = "/tmp/primesplit-stdin-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::FILE* file = std::fopen(path, "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
  std::fclose(file);
  // Reopening the stream drops its old buffer and any pushed-back character.
  EXPECT_NE(std::freopen(path, read_and_remove, stdin), nullptr);
  std::remove(path);
}

SolverRun run_solver(int (*solver)(), const std::string& text) {
  use_as_stdin(text);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  SolverRun run;
  run.status = solver();
  // Fetching the text also ends the capture and restores the stream.
  run.out = testing::internal::GetCapturedStdout();
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

// A tail either starts the factor line, right after the header's newline, or follows a factor, as
// in "2 x 1 x 1000003". The lone "1" reported for the number 1 matches neither.
bool has_tail(const std::string& reports) {
  return reports.find("\n1 x ") != std::string::npos ||
         reports.find(" x 1 x ") != std::string::npos;
}

}  // namespace primesplit
