#include "solver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "digits.h"
#include "generator.h"

namespace primesplit {
namespace {

std::string shown(const int* digits) {
  std::string text;
  for (int i = digit_count - 1; i >= 0; --i) text += static_cast<char>('0' + digits[i]);
  return text;
}

struct DivisionCase {
  const char* number;
  std::vector<std::pair<int, int>> factors;
  const char* cofactor;
};

class TrialDivide : public testing::TestWithParam<DivisionCase> {};

TEST_P(TrialDivide, FindsFactorsAndLeavesCofactor) {
  const DivisionCase& c = GetParam();
  int digits[digit_capacity];
  ASSERT_EQ(parse(c.number, digits), 0);
  Factor factors[max_factors];
  const int found = trial_divide(digits, factors);
  std::vector<std::pair<int, int>> got;
  for (int i = 0; i < found; ++i) got.emplace_back(factors[i].divisor, factors[i].exponent);
  EXPECT_EQ(got, c.factors);
  EXPECT_EQ(shown(digits), c.cofactor);
}

INSTANTIATE_TEST_SUITE_P(Numbers, TrialDivide,
                         testing::Values(DivisionCase{"12", {{2, 2}, {3, 1}}, "1"},
                                         DivisionCase{
                                             "01", {}, "01"},  // nothing divides: typed zeros stay
                                         DivisionCase{"0012", {{2, 2}, {3, 1}}, "1"},
                                         DivisionCase{"2000006", {{2, 1}}, "1000003"},
                                         DivisionCase{"999966000289", {{999983, 2}}, "1"},
                                         DivisionCase{"1000006000009", {}, "1000006000009"}));

TEST(PrintFactors, JoinsWithTimesAndShowsExponents) {
  const Factor factors[] = {{2, 3}, {7, 1}, {999983, 2}};
  testing::internal::CaptureStdout();
  print_factors(factors);
  print_tail_prefix(true);
  print_factors({});
  print_tail_prefix(false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "2^3 x 7 x 999983^2 x 1 x 1 x ");
}

void* failing_allocation(std::size_t) { return nullptr; }

// The allocation failure ends the process at once with its own message.
TEST(AllocationFailure, SolverExitsWith255) {
  EXPECT_EXIT(
      {
        allocate_memory = failing_allocation;
        solve_optional();
      },
      testing::ExitedWithCode(255), "^ERROR: Cannot allocate malloc\\(\\) memory!\n$");
}

// The generator's first candidate needs a buffer: its progress dot comes
// before the message, as when test allocated it.
TEST(AllocationFailure, GeneratorExitsWith255AfterFirstDot) {
  EXPECT_EXIT(
      {
        std::srand(1);
        allocate_memory = failing_allocation;
        generate_optional();
      },
      testing::ExitedWithCode(255),
      "^Generate [1-5] possibly large numbers?\\.ERROR: Cannot allocate malloc\\(\\) memory!\n$");
}

TEST(AllocationFailure, SmoothnessTestExitsWith255) {
  EXPECT_EXIT(
      {
        allocate_memory = failing_allocation;
        test("12");
      },
      testing::ExitedWithCode(255), "^ERROR: Cannot allocate malloc\\(\\) memory!\n$");
}

}  // namespace
}  // namespace primesplit
