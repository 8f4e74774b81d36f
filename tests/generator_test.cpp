#include "generator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "solver.h"

namespace primesplit {
namespace {

struct SmoothnessCase {
  std::string text;
  int result;
};

class Smoothness : public testing::TestWithParam<SmoothnessCase> {};

TEST_P(Smoothness, ClassifiesCandidate) {
  EXPECT_EQ(test(GetParam().text.c_str()), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Smoothness,
    testing::Values(SmoothnessCase{"1", 0}, SmoothnessCase{"01", 0}, SmoothnessCase{"12abc", 0},
                    SmoothnessCase{"1000000", 0}, SmoothnessCase{"999983", 0},
                    SmoothnessCase{"0", 13}, SmoothnessCase{"000", 13}, SmoothnessCase{"", 100},
                    SmoothnessCase{"abc", 100}, SmoothnessCase{std::string(101, '1'), 100},
                    SmoothnessCase{"1000003", 103}, SmoothnessCase{"2000006", 103},
                    SmoothnessCase{"10000019", 102},
                    SmoothnessCase{"00000001", 102},  // no division, so the zeros count
                    SmoothnessCase{"1000006000009", 102}));

// What the generator must print for a seed, replayed from the documented
// order of rand() calls; the smoothness test decides which candidates stay.
struct Replay {
  std::string out;
  std::string err;
};

Replay replay_generator(unsigned seed) {
  std::srand(seed);
  Replay replay;
  const int count = std::rand() % 5 + 1;
  replay.err =
      "Generate " + std::to_string(count) + " possibly large number" + (count > 1 ? "s" : "");
  for (int accepted = 1; accepted <= count; ++accepted) {
    std::string candidate;
    do {
      const int length = std::rand() % 87 + 12;
      candidate = std::string(1, static_cast<char>('1' + std::rand() % 9));
      while (static_cast<int>(candidate.size()) < length)
        candidate += static_cast<char>('0' + std::rand() % 10);
      replay.err += ".";
    } while (test(candidate.c_str()) != 0);
    replay.out += candidate + "\n";
    replay.err += std::to_string(accepted);
  }
  replay.err += "\n";
  replay.out += "0\n";
  return replay;
}

Replay run_generator(unsigned seed) {
  std::srand(seed);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  generate_optional();
  Replay run;
  run.out = testing::internal::GetCapturedStdout();
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

// Solves text as standard input and returns the reports and the status.
std::pair<std::string, int> solve_text(const std::string& text) {
  char path[] = "/tmp/primesplit-instance-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  EXPECT_NE(std::freopen(path, "rb", stdin), nullptr);
  testing::internal::CaptureStdout();
  const int status = solve_optional();
  std::string reports = testing::internal::GetCapturedStdout();
  std::remove(path);
  return {reports, status};
}

class SeededGenerator : public testing::TestWithParam<unsigned> {};

TEST_P(SeededGenerator, FollowsRandOrderAndSolvesCleanly) {
  const Replay expected = replay_generator(GetParam());
  const Replay actual = run_generator(GetParam());
  EXPECT_EQ(actual.out, expected.out);
  EXPECT_EQ(actual.err, expected.err);

  const auto [reports, status] = solve_text(actual.out);
  EXPECT_EQ(status, 0);
  // A tail opens a factor line or follows a factor; "31 x 37" holds no tail.
  EXPECT_EQ(reports.find("\n1 x "), std::string::npos) << reports;
  EXPECT_EQ(reports.find(" x 1 x "), std::string::npos) << reports;
  EXPECT_NE(reports.find("Prvociselny rozklad cisla "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SeededGenerator, testing::Values(1u, 7u, 2024u));

}  // namespace
}  // namespace primesplit
