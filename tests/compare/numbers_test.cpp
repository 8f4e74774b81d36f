// The checker's number builders, checked against primesplit's own trial
// division: what each builds must factor the way its name says.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "digits.h"
#include "grade/built_numbers.h"
#include "grade/cases.h"
#include "trial_division.h"

namespace {

// The cofactor is kept as decimal text because what trial division leaves of a 100-digit number
// may fit no integer type.
struct Factored {
  std::vector<primesplit::Factor> factors;
  std::string cofactor;  // "1" when nothing is left
};

// Divides in place: parse fills the digit buffer, trial_divide takes the factors out of it, and
// to_text then prints what remains, so the text must be written after the division. "12" gives 2^2
// and 3 with cofactor "1".
Factored factored(const std::string& number) {
  primesplit::DigitBuffer digits = primesplit::allocate_digits();
  primesplit::parse(number.c_str(), digits.get());
  primesplit::Factor factors[primesplit::max_factors];
  int found = primesplit::trial_divide(digits.get(), factors);
  char text[primesplit::text_capacity];
  primesplit::to_text(digits.get(), text);
  // The vector copies just the entries found, so the result outlives the local array.
  return {{factors, factors + found}, text};
}

// Also used in string comparisons below, which agree with numeric order only between texts of
// equal length, here 20 digits.
const std::string two_to_64 = "18446744073709551616";

struct Arithmetic {
  std::string got, expected;
};

TEST(Numbers, ArithmeticCarriesAndBorrowsAcrossDigits) {
  // The rows sit on edges: 4294967295 is the largest 32-bit operand, a product with 0 must be a
  // single "0", and 1000 - 1 must drop its leading zero to give "999".
  const Arithmetic cases[] = {
      {times("999", 999), "998001"},
      {times("4294967295", 4294967295u), "18446744065119617025"},
      {times("12", 0), "0"},
      {plus("99999999999999999999", 1), "100000000000000000000"},
      {plus("0", 4294967295u), "4294967295"},
      {minus("1000", 1), "999"},
      {minus(two_to_64, 1000), "18446744073709550616"},
      {minus("100000000000000000000", 4294967295u), "99999999995705032705"},
      {minus("7", 7), "0"},
      {power(2, 64), two_to_64},
      {power(2, 332),
       "8749002899132047697490008908470485461412677723572849745703082425639811996797503692894052708"
       "092215296"},
      {power(7, 0), "1"},
      {product({2, 3, 5, 999983}), "29999490"},
  };
  for (const Arithmetic& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Numbers, AroundPowersOfTwo) {
  // The offsets are -7, -1, 0, 1 and 7 in ascending order: 2^31 = 2147483648, so the list starts
  // at 2147483641.
  EXPECT_EQ(around_power_of_two(31, 7),
            (std::vector<std::string>{"2147483641", "2147483647", "2147483648", "2147483649",
                                      "2147483655"}));
  EXPECT_EQ(around_power_of_two(64, 3),
            (std::vector<std::string>{"18446744073709551613", "18446744073709551615", two_to_64,
                                      "18446744073709551617", "18446744073709551619"}));
}

TEST(Numbers, SmallPrimesAreThoseBelowAMillion) {
  const std::vector<std::uint32_t>& primes = small_primes();
  ASSERT_EQ(primes.size(), 78498u);
  EXPECT_EQ(primes.front(), 2u);
  EXPECT_EQ(primes.back(), 999983u);
  // The next two primes lie beyond the table, so is_prime has to answer for more than the numbers
  // listed in it.
  EXPECT_TRUE(is_prime(1000003));
  EXPECT_TRUE(is_prime(999999999989));
  // Its only prime factor is the last in the table, so a search that ended one prime too early
  // would call it prime.
  EXPECT_FALSE(is_prime(999966000289));  // 999983^2
  EXPECT_FALSE(is_prime(1));
}

TEST(Numbers, ProductsOfDistinctPrimes) {
  EXPECT_EQ(first_primes_product(25), "2305567963945518424753102147331756070");
  int count = 0;
  std::string all_small = consecutive_primes_product(2, 100, count);
  EXPECT_LE(all_small.size(), 100u);
  // The first count primes were used, so index count is the next one; multiplying by it must pass
  // 100 digits, which proves the product could not have been longer.
  EXPECT_GT(times(all_small, small_primes()[static_cast<std::size_t>(count)]).size(), 100u);
  EXPECT_EQ(factored(all_small).factors.size(), static_cast<std::size_t>(count));
  // Overwrites count, so the checks below speak of this second product.
  std::string from_1000 = consecutive_primes_product(1000, 100, count);
  Factored split = factored(from_1000);
  EXPECT_GE(count, 30);
  ASSERT_EQ(split.factors.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(split.factors.front().divisor, 1009);
  EXPECT_EQ(split.cofactor, "1");
}

TEST(Numbers, RandomSmoothNumbersHaveEveryLengthAndOnlySmallFactors) {
  Random random(20);
  // Gathered over all 99 lengths, since a single number need not show either property: one of two
  // digits cannot have a factor above 1000.
  bool repeated_large = false;
  std::size_t most_distinct = 0;
  for (std::size_t digits = 2; digits <= 100; ++digits) {
    std::string number = random_smooth(random, digits);
    ASSERT_EQ(number.size(), digits) << number;
    Factored split = factored(number);
    ASSERT_EQ(split.cofactor, "1") << number;
    for (const primesplit::Factor& factor : split.factors)
      repeated_large = repeated_large || (factor.divisor > 1000 && factor.exponent > 1);
    most_distinct = std::max(most_distinct, split.factors.size());
  }
  EXPECT_TRUE(repeated_large);
  EXPECT_GE(most_distinct, 12u);
}

TEST(Numbers, RandomNumberWithOnePrimeAboveAMillion) {
  Random random(7);
  for (std::size_t digits : {12u, 20u, 60u, 100u}) {
    std::string number = random_with_prime_above_million(random, digits);
    EXPECT_LE(number.size(), digits);
    // The number may fall at most two digits short; adding on the left avoids an unsigned
    // subtraction that would wrap.
    EXPECT_GE(number.size() + 2, digits);
    std::string prime = factored(number).cofactor;
    // Seven digits is the least a prime above 10^6 can have. A cofactor of "1" stops here, and
    // is_prime then rules out a product of two large primes.
    ASSERT_GE(prime.size(), 7u) << number;
    EXPECT_TRUE(is_prime(std::stoull(prime))) << number;
  }
}

TEST(Numbers, RandomNumbersNearTwoToThe64) {
  Random random(64);
  bool below = false, above = false;
  for (int i = 0; i < 50; ++i) {
    std::string number = random_near_two_to_64(random);
    // Checked before the bounds, because strings compare like numbers only at equal length. The
    // bounds are 2^64 - 1000 and 2^64 + 1000.
    ASSERT_EQ(number.size(), 20u);
    ASSERT_GE(number, "18446744073709550616");
    ASSERT_LE(number, "18446744073709552616");
    below = below || number < two_to_64;
    above = above || number > two_to_64;
  }
  EXPECT_TRUE(below && above);
}

// Each line, the last included, must end with a newline, as the next start is taken from it.
// "12\n0\n" gives "12" and "0".
std::vector<std::string> numbers_of(const std::string& input) {
  std::vector<std::string> numbers;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    numbers.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  return numbers;
}

// A round's built case: smooth numbers of any length, one with a prime
// factor above 10^6, one near 2^64 and a prime below 10^6, decided by the
// round's instance.
TEST(BuiltInputClass, SmoothNumbersAPrimeAboveAMillionOneNearTwoToThe64AndASmallPrime) {
  const InputClass* built = nullptr;
  for (const InputClass& input_class : input_classes())
    if (std::string(input_class.name) == "built") built = &input_class;
  ASSERT_NE(built, nullptr);
  std::size_t shortest = 100, longest = 0;
  std::set<std::string> small_primes_seen;
  for (int round = 0; round < 40; ++round) {
    std::string instance = std::to_string(123456789 + round) + "\n0\n";
    std::string input = built->make(instance);
    EXPECT_EQ(built->make(instance), input);
    std::vector<std::string> numbers = numbers_of(input);
    ASSERT_EQ(numbers.size(), 12u) << input;
    EXPECT_EQ(numbers.back(), "0");
    for (std::size_t i = 0; i < 8; ++i) {
      ASSERT_GE(numbers[i].size(), 12u);
      ASSERT_LE(numbers[i].size(), 100u);
      EXPECT_EQ(factored(numbers[i]).cofactor, "1") << numbers[i];
      shortest = std::min(shortest, numbers[i].size());
      longest = std::max(longest, numbers[i].size());
    }
    std::string prime = factored(numbers[8]).cofactor;
    EXPECT_TRUE(prime.size() >= 7 && is_prime(std::stoull(prime))) << numbers[8];
    EXPECT_TRUE(numbers[9] >= "18446744073709550616" && numbers[9] <= "18446744073709552616")
        << numbers[9];
    EXPECT_TRUE(numbers[10].size() <= 6 && is_prime(std::stoull(numbers[10]))) << numbers[10];
    small_primes_seen.insert(numbers[10]);
  }
  EXPECT_GE(small_primes_seen.size(), 35u);
  EXPECT_LE(shortest, 20u);
  EXPECT_GE(longest, 90u);
}

}  // namespace
