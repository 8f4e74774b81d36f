// The fixed-width generator, checked against a replay of its rand() order
// and against the fixed-width solver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "generator.h"
#include "in_process.h"
#include "oracle.h"
#include "solver.h"

namespace primesplit {
namespace {

// The prime factors of n in increasing order, with repetition.
std::vector<long long> factor_by_division(long long n) {
  // Divisors are tried in increasing order and divided out at once, so only primes ever divide: 12
  // gives 2, 2, 3.
  std::vector<long long> factors;
  for (long long d = 2; d * d <= n; ++d)
    for (; n % d == 0; n /= d) factors.push_back(d);
  // What is left above 1 has no divisor up to its square root, so it is the last and largest
  // prime.
  if (n > 1) factors.push_back(n);
  return factors;
}

// Reads one number per line and stops at the terminating 0. Factors count with repetition, so a
// square of a prime meets the minimum of two.
void expect_products_of_table_primes(const std::string& instance) {
  for (std::size_t start = 0, end = 0; (end = instance.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const long long number = std::stoll(instance.substr(start, end - start));
    if (number == 0) break;
    const std::vector<long long> factors = factor_by_division(number);
    EXPECT_GE(factors.size(), 2u) << number;
    EXPECT_LE(factors.size(), 6u) << number;
    EXPECT_LE(factors.front(), 397) << number;
    EXPECT_LE(factors.back(), 220063) << number;
  }
}

class SeededMandatoryGenerator : public testing::TestWithParam<unsigned> {};

TEST_P(SeededMandatoryGenerator, FollowsRandOrderAndSolvesCleanly) {
  const unsigned seed = GetParam();
  const CapturedRun generated = run_captured([seed] {
    // Seeding inside the body, right before the generator, fixes the whole rand() sequence it
    // draws from.
    std::srand(seed);
    generate_mandatory();
    return 0;
  });
  EXPECT_EQ(generated.err, "");
  EXPECT_EQ(generated.out, replay_generate_mandatory(GetParam()));
  expect_products_of_table_primes(generated.out);

  // The generated text is fed to the solver unchanged, so its format is tested along with its
  // numbers. No tail may appear, as each number must split completely into table primes.
  const CapturedRun solved = run_captured(solve_mandatory, generated.out);
  EXPECT_EQ(solved.status, 0);
  EXPECT_EQ(solved.err, "");
  EXPECT_FALSE(has_tail(solved.out)) << solved.out;
  EXPECT_NE(solved.out.find("Prvociselny rozklad cisla "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SeededMandatoryGenerator, testing::Values(1u, 7u, 2024u, 31337u));

// A factor ending in the digit 1 is not a tail.
TEST(HasTail, IgnoresFactorsEndingInOne) {
  // "311 x" contains "1 x ", but has_tail wants a newline or " x " in front of the 1.
  EXPECT_FALSE(has_tail("Prvociselny rozklad cisla 30912467 je:\n311 x 99397\n"));
  EXPECT_TRUE(has_tail("Prvociselny rozklad cisla 1000003 je:\n1 x 1000003\n"));
  EXPECT_TRUE(has_tail("Prvociselny rozklad cisla 2000006 je:\n2 x 1 x 1000003\n"));
}

// Seeding twice with 5 replays the same sequence, so the lists agree only if each call draws from
// rand() exactly once; an extra draw would shift all later values.
TEST(RandomValue, IsRandModHundred) {
  std::srand(5);
  std::vector<int> expected;
  for (int i = 0; i < 200; ++i) expected.push_back(std::rand() % 100);
  std::srand(5);
  std::vector<int> actual;
  for (int i = 0; i < 200; ++i) actual.push_back(random_value());
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace primesplit
