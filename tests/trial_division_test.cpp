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
#include "primality.h"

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

// The scan with the stop at a proven prime rest turned off: the plain
// scan that the stop must agree with.
Outcome run_without_prime_rest_stop(const std::string& number) {
  struct StopAfterwards {
    ~StopAfterwards() { use_prime_rest_stop(true); }
  } restore;
  use_prime_rest_stop(false);
  return run(trial_divide, number);
}

bool smooth_without_prime_rest_stop(const std::string& number) {
  struct StopAfterwards {
    ~StopAfterwards() { use_prime_rest_stop(true); }
  } restore;
  use_prime_rest_stop(false);
  return smooth_with_early_abort(number);
}

// Decimal number + k.
std::string plus(const std::string& number, std::uint64_t k) {
  std::string sum = number;
  std::uint64_t carry = k;
  for (auto digit = sum.rbegin(); digit != sum.rend() && carry != 0; ++digit) {
    carry += static_cast<std::uint64_t>(*digit - '0');
    *digit = static_cast<char>('0' + carry % 10);
    carry /= 10;
  }
  return carry == 0 ? sum : std::to_string(carry) + sum;
}

// Decimal a times b, for the products of the rests.
std::string product(const std::string& a, const std::string& b) {
  std::string sum = "0";
  std::string shifted = a;
  for (auto digit = b.rbegin(); digit != b.rend(); ++digit, shifted += '0') {
    const std::string part = times(shifted, static_cast<std::uint32_t>(*digit - '0'));
    std::string next;
    int carry = 0;
    for (std::size_t i = 0; i < std::max(part.size(), sum.size()) || carry != 0; ++i) {
      const int x = (i < part.size() ? part[part.size() - 1 - i] - '0' : 0) +
                    (i < sum.size() ? sum[sum.size() - 1 - i] - '0' : 0) + carry;
      next.insert(next.begin(), static_cast<char>('0' + x % 10));
      carry = x / 10;
    }
    sum = next;
  }
  const std::size_t first = sum.find_first_not_of('0');
  return first == std::string::npos ? "0" : sum.substr(first);
}

// Rests built to break a primality test or the stop's bookkeeping: strong
// pseudoprimes to the first prime bases and Carmichael numbers; the primes
// just below and above 10^6, 2^32 and 2^64, their squares, cubes and
// products; every number from 2^64 - 300 to 2^64 + 150; random numbers of
// 7 to 20 digits that no table prime divides, most of them primes.
std::vector<std::string> prime_test_rests() {
  std::vector<std::string> rests = {"1"};
  for (const unsigned long long n :
       {2047ull, 1373653ull, 25326001ull, 3215031751ull, 2152302898747ull, 3474749660383ull,
        341550071728321ull, 3825123056546413051ull, 561ull, 41041ull, 825265ull, 321197185ull,
        5394826801ull, 232250619601ull, 9746347772161ull})
    rests.push_back(std::to_string(n));
  for (unsigned long long k = 1; k < 200000; k += 1 + k / 64)
    if (is_prime(static_cast<long long>(6 * k + 1)) &&
        is_prime(static_cast<long long>(12 * k + 1)) &&
        is_prime(static_cast<long long>(18 * k + 1)))
      rests.push_back(std::to_string((6 * k + 1) * (12 * k + 1) * (18 * k + 1)));
  const std::string two_to_64 = power(2, 64);
  std::vector<std::string> primes = {
      "999979",     "999983",     "1000003",    "1000033",           "4294967291",
      "4294967279", "4294967311", "4294967357", plus(two_to_64, 13), plus(two_to_64, 37)};
  for (const std::uint64_t k : {59u, 83u}) primes.push_back(std::to_string(0 - k));
  for (std::size_t i = 0; i < primes.size(); ++i) {
    rests.push_back(primes[i]);
    rests.push_back(product(product(primes[i], primes[i]), primes[i]));
    for (std::size_t j = i; j < primes.size(); ++j) rests.push_back(product(primes[i], primes[j]));
  }
  for (std::uint64_t k = 1; k <= 300; ++k) rests.push_back(std::to_string(0 - k));
  for (std::uint64_t k = 0; k <= 150; ++k) rests.push_back(plus(two_to_64, k));
  std::mt19937_64 random(2027);
  for (int found = 0; found < 400;) {
    const int digits = 7 + found % 14;
    std::string number = std::to_string(1 + random() % 9);
    while (static_cast<int>(number.size()) < digits) number += std::to_string(random() % 10);
    if (!run_without_prime_rest_stop(number).factors.empty()) continue;
    rests.push_back(number);
    ++found;
  }
  return rests;
}

// Each rest as typed, with leading zeros, and behind factors that the scan
// divides out before it: in the first block, at the start of the second,
// within it and at the last prime, once and repeated.
std::vector<std::string> with_factors_before(const std::string& rest) {
  std::vector<std::string> numbers = {rest,
                                      "0" + rest,
                                      "0000" + rest,
                                      times(rest, 2),
                                      "00" + times(rest, 9),
                                      times(rest, 3673),
                                      times(times(rest, 5003), 5003),
                                      "000" + times(rest, 999983),
                                      times(times(rest, 1024), 999979),
                                      product(rest, power(3, 40))};
  std::erase_if(numbers, [](const std::string& n) { return n.size() > digit_capacity; });
  return numbers;
}

// The stop at a proven prime rest leaves exactly what the scan without it
// leaves, and is_smooth says the same, on about 10^4 numbers; most of the
// rests are primes below 2^64 that the stop ends at.
TEST(PrimeRestStop, AgreesWithTheScanWithoutIt) {
  int cases = 0, prime_rests = 0;
  for (const std::string& rest : prime_test_rests()) {
    for (const std::string& number : with_factors_before(rest)) {
      const Outcome fast = run(trial_divide, number);
      const Outcome full = run_without_prime_rest_stop(number);
      ASSERT_EQ(fast.factors, full.factors) << number;
      ASSERT_EQ(fast.cells, full.cells) << number;
      ASSERT_EQ(fast.count, full.count) << number;
      ASSERT_EQ(smooth_with_early_abort(number), smooth_without_prime_rest_stop(number)) << number;
      ++cases;
      const std::string left = shown(full.cells.data());
      if (left.size() > 6 && (left.size() < 20 || (left.size() == 20 && left < power(2, 64))) &&
          is_prime_64(std::stoull(left)))
        ++prime_rests;
    }
  }
  EXPECT_GT(cases, 9000);
  EXPECT_GT(prime_rests, 2500);
}

void* failing_allocation(std::size_t) { return nullptr; }

// Numbers below 3671^2 read only the table's static first block, and so do
// those whose rest is a proven prime when they reach the second, so that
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
        for (const char* number : {"2", "13476240", "9999991", "000012", "1000000007", "2000000014",
                                   "18446744073709551557"}) {
          parse(number, digits);
          trial_divide(digits, factors);
        }
        std::fputs("small numbers done\n", stderr);
        parse("1000036000099", digits);  // 1000003 x 1000033
        trial_divide(digits, factors);
        std::exit(0);
      },
      testing::ExitedWithCode(255),
      "^small numbers done\nERROR: Cannot allocate malloc\\(\\) memory!\n$");
}

}  // namespace
}  // namespace primesplit
