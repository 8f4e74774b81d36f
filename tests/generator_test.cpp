/*
 * Tests the smoothness classifier on fixed texts, then the big-number generator on fixed seeds.
 * Each seeded test builds the expected instance with a replay that takes the classifier as a
 * parameter, runs the real generator in the process under the same seed and compares both output
 * streams. One suite also feeds the instance to the solver, and the other swaps in plain trial
 * division.
 */
#include "generator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "in_process.h"
#include "oracle.h"
#include "solver.h"
#include "status.h"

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

// The classifier judges what is left after division. 999983 is divided by itself down to 1 and
// passes; 2000006 leaves 1000003, seven digits but above the bound, so it is too large; 10000019
// keeps eight digits, so it is too long. "12abc" is judged by its leading 12.
INSTANTIATE_TEST_SUITE_P(
    Texts, Smoothness,
    testing::Values(
        SmoothnessCase{"1", status::success}, SmoothnessCase{"01", status::success},
        SmoothnessCase{"12abc", status::success}, SmoothnessCase{"1000000", status::success},
        SmoothnessCase{"999983", status::success}, SmoothnessCase{"0", status::zero_candidate},
        SmoothnessCase{"000", status::zero_candidate}, SmoothnessCase{"", status::invalid_input},
        SmoothnessCase{"abc", status::invalid_input},
        SmoothnessCase{std::string(101, '1'), status::invalid_input},
        SmoothnessCase{"1000003", status::cofactor_too_large},
        SmoothnessCase{"2000006", status::cofactor_too_large},
        SmoothnessCase{"10000019", status::cofactor_too_long},
        SmoothnessCase{"00000001", status::cofactor_too_long},  // no division, so the zeros count
        SmoothnessCase{"1000006000009", status::cofactor_too_long}));

// Seeds inside the captured body, so draws made earlier by a replay cannot shift the generator's
// sequence.
CapturedRun run_generator(unsigned seed) {
  return run_captured([seed] {
    std::srand(seed);
    return generate_optional();
  });
}

class SeededGenerator : public testing::TestWithParam<unsigned> {};

TEST_P(SeededGenerator, FollowsRandOrderAndSolvesCleanly) {
  // The replay uses the same test function as the generator, so this comparison checks the order
  // of draws and the printed text, not the classification itself.
  const Instance expected = replay_generate_optional(GetParam(), test);
  const CapturedRun actual = run_generator(GetParam());
  EXPECT_EQ(actual.out, expected.out);
  EXPECT_EQ(actual.err, expected.err);

  const CapturedRun solved = run_captured(solve_optional, actual.out);
  // Success also shows that the instance ends properly, since the solver reports invalid input if
  // no line of zeros closes it.
  EXPECT_EQ(solved.status, status::success);
  EXPECT_FALSE(has_tail(solved.out)) << solved.out;
  EXPECT_NE(solved.out.find("Prvociselny rozklad cisla "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SeededGenerator, testing::Values(1u, 7u, 2024u));

// The fast trial division must not change a single accepted number. Seeds
// whose instances the plain loop makes in a few seconds: one number found
// at once, and three and four numbers after 12 and 20 attempts.
class SeededAgainstPlain : public testing::TestWithParam<unsigned> {};

TEST_P(SeededAgainstPlain, SameInstanceAsPlainTrialDivision) {
  // plain_test takes the place of test here, so a candidate the two classify differently would
  // change the expected instance.
  const Instance expected = replay_generate_optional(GetParam(), plain_test);
  const CapturedRun actual = run_generator(GetParam());
  EXPECT_EQ(actual.out, expected.out);
  EXPECT_EQ(actual.err, expected.err);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SeededAgainstPlain, testing::Values(1017u, 2443u, 1662u));

}  // namespace
}  // namespace primesplit
