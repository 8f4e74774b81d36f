// The fixed-width generator, checked against a replay of its rand() order
// and against the fixed-width solver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "generator.h"
#include "solver.h"
#include "solver_run.h"

namespace primesplit {
namespace {

// The first count primes, found without the sieve under test.
std::vector<long long> first_primes(int count) {
  std::vector<long long> primes;
  for (long long n = 2; static_cast<int>(primes.size()) < count; ++n) {
    bool prime = true;
    for (long long p : primes) {
      if (p * p > n) break;
      if (n % p == 0) prime = false;
    }
    if (prime) primes.push_back(n);
  }
  return primes;
}

// Start primes are entries 0 to 77 (2 to 397), further factors entries 0 to
// 19623 (2 to 220063), and multiplying stops once the product exceeds entry
// 58873 of the table, 731233.
const std::vector<long long> small_primes = first_primes(19624);
constexpr int start_limit = 78;
constexpr long long bound = 731233;

std::string replay_generator(unsigned seed) {
  std::srand(seed);
  std::string out;
  const int count = std::rand() % 15 + 1;
  for (int number = 0; number < count; ++number) {
    const int multiplications = std::rand() % 5 + 1;
    long long product = small_primes[static_cast<std::size_t>(std::rand() % start_limit)];
    for (int i = 0; i < multiplications; ++i) {
      if (product > bound) break;
      product *= small_primes[static_cast<std::size_t>(std::rand() % 19624)];
    }
    out += std::to_string(product) + "\n";
  }
  return out + "0\n";
}

// The prime factors of n in increasing order, with repetition.
std::vector<long long> factor_by_division(long long n) {
  std::vector<long long> factors;
  for (long long d = 2; d * d <= n; ++d)
    for (; n % d == 0; n /= d) factors.push_back(d);
  if (n > 1) factors.push_back(n);
  return factors;
}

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
  std::srand(GetParam());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  generate_mandatory();
  const std::string instance = testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(instance, replay_generator(GetParam()));
  expect_products_of_table_primes(instance);

  const SolverRun solved = run_solver(solve_mandatory, instance);
  EXPECT_EQ(solved.status, 0);
  EXPECT_EQ(solved.err, "");
  EXPECT_FALSE(has_tail(solved.out)) << solved.out;
  EXPECT_NE(solved.out.find("Prvociselny rozklad cisla "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SeededMandatoryGenerator, testing::Values(1u, 7u, 2024u, 31337u));

// A factor ending in the digit 1 is not a tail.
TEST(HasTail, IgnoresFactorsEndingInOne) {
  EXPECT_FALSE(has_tail("Prvociselny rozklad cisla 30912467 je:\n311 x 99397\n"));
  EXPECT_TRUE(has_tail("Prvociselny rozklad cisla 1000003 je:\n1 x 1000003\n"));
  EXPECT_TRUE(has_tail("Prvociselny rozklad cisla 2000006 je:\n2 x 1 x 1000003\n"));
}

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
