// The fast trial division must leave exactly what the plain loop leaves:
// the same factors, the same buffer cells, the same digit_count.
#include "trial_division.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "digits.h"
#include "in_process.h"
#include "oracle.h"

namespace primesplit {
namespace {

struct Outcome {
  std::vector<std::pair<int, int>> factors;
  std::vector<int> cells;  // the whole buffer, guards included
  int count;
};

using Divider = int (*)(int*, Factor*);

Outcome run(Divider divider, const std::string& number) {
  std::vector<int> cells(digit_capacity, -1);
  EXPECT_EQ(parse(number.c_str(), cells.data()), 0) << number;
  Factor factors[max_factors];
  const int found = divider(cells.data(), factors);
  Outcome outcome{{}, cells, digit_count};
  for (int i = 0; i < found; ++i)
    outcome.factors.emplace_back(factors[i].divisor, factors[i].exponent);
  return outcome;
}

void expect_same_as_plain(const std::string& number) {
  const Outcome fast = run(trial_divide, number);
  const Outcome plain = run(plain_trial_divide, number);
  EXPECT_EQ(fast.factors, plain.factors) << number;
  EXPECT_EQ(fast.cells, plain.cells) << number;
  EXPECT_EQ(fast.count, plain.count) << number;
}

std::uint32_t random_prime(std::mt19937& random, std::uint32_t low, std::uint32_t high) {
  for (;;) {
    const std::uint32_t candidate = std::uniform_int_distribution<std::uint32_t>(low, high)(random);
    if (is_prime(candidate)) return candidate;
  }
}

struct DivisionCase {
  const char* number;
  std::vector<std::pair<int, int>> factors;
  const char* cofactor;
};

// Named cases with the factors and cofactor a person expects.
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

std::vector<std::string> named_cases() {
  return std::vector<std::string>{
      "1", "01", "0001", "2", "12", "007", "1000000", "999983", "999979", "1000003", "2000006",
      "999983999983", "1000003000009", "00000001", "4294967296", "18446744073709551616",
      "18446744073709551615", "9223372036854775807", power(2, 332), power(999983, 16),
      times(power(1000003, 2), 999983), times(times("1", 1000003), 1000033),
      // A hit at prime 1, then a long number whose scan reads every row to
      // the end of the first block.
      times(power(1000003, 15), 3),
      // Squares at the scan's stop below 2^32 and at the end of the first
      // block (3671 and 3673 are primes 511 and 512).
      "9", "25", "49", "13476241", "13476240", "13483583", "13490929", "13490928", "4294967291",
      "4294967295", "4294967297",
      "2251799813685247",   // 2^51 - 1
      "2251799813685248",   // 2^51
      "2251799813685249"};  // 2^51 + 1
}

TEST(TrialDivision, NamedCasesMatchPlainLoop) {
  for (const std::string& number : named_cases()) expect_same_as_plain(number);
}

// The two-lane path, which processors without AVX2 and other targets take.
// The fastest path comes back afterwards, so that the tests after this one
// still run on it.
TEST(TrialDivision, PortablePathMatchesPlainLoop) {
  struct FastestPathAfterwards {
    ~FastestPathAfterwards() { use_fastest_path(); }
  } restore;
  use_portable_path();
  for (const std::string& number : named_cases()) expect_same_as_plain(number);
  std::mt19937 random(4242);
  for (int length = 1; length <= 100; length += 11) {
    std::string number = "1";
    while (number.size() < static_cast<std::size_t>(length))
      number = times(number, random_prime(random, 2, 999999));
    if (number.size() <= 100) expect_same_as_plain(number);
  }
}

TEST(TrialDivision, SmoothNumbersMatchPlainLoop) {
  std::mt19937 random(12345);
  for (int round = 0; round < 24; ++round) {
    std::string number = "1";
    const std::size_t digits = 2 + static_cast<std::size_t>(round) * 4;
    while (number.size() < digits) {
      const std::string product = times(number, random_prime(random, 2, 999999));
      if (product.size() > 100) break;
      number = product;
    }
    expect_same_as_plain(number);
    if (number.size() < 99) expect_same_as_plain("00" + number);
  }
}

TEST(TrialDivision, LargePrimeFactorsMatchPlainLoop) {
  std::mt19937 random(777);
  for (int round = 0; round < 8; ++round) {
    std::string number = std::to_string(random_prime(random, 1000000, 99999999));
    if (round % 2 == 1) number = times(number, random_prime(random, 1000000, 99999999));
    for (int i = 0; i < round * 2; ++i) number = times(number, random_prime(random, 2, 999999));
    expect_same_as_plain(number);
  }
}

TEST(TrialDivision, RandomDigitStringsMatchPlainLoop) {
  std::mt19937 random(99);
  for (int length = 1; length <= 100; length += 9) {
    std::string number;
    for (int i = 0; i < length; ++i)
      number += static_cast<char>(
          '0' + std::uniform_int_distribution<int>(i == 0 && length > 3 ? 1 : 0, 9)(random));
    if (number.find_first_not_of('0') == std::string::npos) number.back() = '1';
    expect_same_as_plain(number);
  }
}

// Decimal n + 1 or n - 1 (n > 0), by carrying or borrowing through the
// digits.
std::string step(std::string number, int by) {
  for (auto digit = number.rbegin(); digit != number.rend(); ++digit) {
    const bool wraps = by > 0 ? *digit == '9' : *digit == '0';
    *digit = wraps ? (by > 0 ? '0' : '9') : static_cast<char>(*digit + by);
    if (!wraps) return number.front() == '0' && number.size() > 1 ? number.substr(1) : number;
  }
  return "1" + number;
}

// What the full scan says: the cofactor is at most 1000000.
bool smooth_by_full_scan(const std::string& number) {
  std::vector<int> cells(digit_capacity);
  parse(number.c_str(), cells.data());
  Factor factors[max_factors];
  trial_divide(cells.data(), factors);
  return test_max(cells.data()) == 0;
}

bool smooth_with_early_abort(const std::string& number) {
  std::vector<int> cells(digit_capacity, -1);
  parse(number.c_str(), cells.data());
  const std::vector<int> typed = cells;
  const int count = digit_count;
  const bool smooth = is_smooth(cells.data());
  EXPECT_EQ(cells, typed) << number;
  EXPECT_EQ(digit_count, count) << number;
  return smooth;
}

// The early abort rejects n once p^j > n, where j is the least exponent with
// n <= 999983^j. Cofactors at, just below and just above 999983^m sit on
// that edge, for every m that fits in 100 digits.
TEST(SmoothBound, CofactorsAroundPowersOfTheLargestPrimeAgreeWithFullScan) {
  for (int m = 1; m <= 16; ++m) {
    const std::string bound = power(999983, m);
    const std::string below = times(power(999983, m - 1), 999979);
    const std::string above = times(power(999983, m - 1), 1000003);
    struct Case {
      std::string number;
      bool smooth;
    };
    std::vector<Case> cases = {{bound, true},
                               {below, true},
                               {above, false},
                               {power(999979, m), true},
                               {times(bound, 2), true},
                               {times(above, 2), false},
                               {step(bound, 1), smooth_by_full_scan(step(bound, 1))},
                               {step(bound, -1), smooth_by_full_scan(step(bound, -1))}};
    if (m <= 15) cases.push_back({power(1000003, m), false});
    for (const Case& c : cases) {
      if (c.number.size() > 100) continue;
      EXPECT_EQ(smooth_by_full_scan(c.number), c.smooth) << c.number;
      EXPECT_EQ(smooth_with_early_abort(c.number), c.smooth) << "m = " << m << ": " << c.number;
    }
  }
}

// The same against the plain loop itself, where it is quick.
TEST(SmoothBound, ShortCofactorsAgreeWithPlainLoop) {
  for (const std::string& number :
       {power(999983, 2), times("999983", 999979), times("999983", 1000003),
        step(power(999983, 2), 1), step(power(999983, 2), -1), std::string("1000003"),
        std::string("999983"), std::string("2000006"), std::string("1000000")})
    EXPECT_EQ(smooth_with_early_abort(number), plain_test(number.c_str()) == 0) << number;
}

void* failing_allocation(std::size_t) { return nullptr; }

// Numbers below 3671^2 read only the table's static first block, so that
// they allocate nothing; the first number that reaches further allocates
// the rest, and fails with the allocation error when it cannot. In a fresh
// process, since an earlier test may have allocated the table already.
TEST(DivisorTable, OnlyNumbersBeyondTheFirstBlockAllocate) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        allocate_memory = failing_allocation;
        int digits[digit_capacity];
        Factor factors[max_factors];
        for (const char* number : {"2", "13476240", "9999991", "000012"}) {
          parse(number, digits);
          trial_divide(digits, factors);
        }
        std::fputs("small numbers done\n", stderr);
        parse("1000000007", digits);
        trial_divide(digits, factors);
        std::exit(0);
      },
      testing::ExitedWithCode(255),
      "^small numbers done\nERROR: Cannot allocate malloc\\(\\) memory!\n$");
}

}  // namespace
}  // namespace primesplit
