/*
 * Recomputes by slow, direct means what the fast code must produce. plain_test parses text into a
 * buffer, lets plain_trial_divide strip its divisors and has test_max judge the rest; the buffer
 * and digit_count carry the state from step to step. The two replays seed rand() themselves and
 * draw in a fixed order, so an added, dropped or swapped draw shifts the numbers that follow.
 */
#include "oracle.h"

#include <cstdlib>
#include <vector>

#include "digits.h"
#include "primes.h"
#include "status.h"

using namespace primesplit;

// The number must not be zero: zero modulo 2 stays 0, so the inner loop would not end. Composite
// divisors never hit, as their primes are gone by then: 12 gives {2, 2} and {3, 1}, and leaves 1.
int plain_trial_divide(int* digits, Factor* factors) {
  int found = 0;
  for (int divisor = 2; divisor <= largest_divisor; ++divisor) {
    int exponent = 0;
    while (modulo(digits, divisor) == 0) {
      divide(digits, divisor);
      ++exponent;
    }
    if (exponent > 0) factors[found++] = {divisor, exponent};
  }
  return found;
}

int plain_test(const char* text) {
  int digits[digit_capacity];
  if (parse(text, digits) != status::success) return status::invalid_input;
  // Must come before the division, which would not end on zero.
  if (zero(digits)) return status::zero_candidate;
  if (digit_count == 1 && digits[0] == 1) return status::success;
  Factor factors[max_factors];
  plain_trial_divide(digits, factors);
  return test_max(digits);
}

// Multiplies digit by digit from the right. For "12" times 15, the 2 gives 30, so 0 is written and
// 3 carried; the 1 gives 18, so 8 is written and 1 carried, making "180".
std::string times(const std::string& number, std::uint32_t factor) {
  std::string product;
  std::uint64_t carry = 0;
  for (auto digit = number.rbegin(); digit != number.rend(); ++digit) {
    carry += static_cast<std::uint64_t>(*digit - '0') * factor;
    product.insert(product.begin(), static_cast<char>('0' + carry % 10));
    carry /= 10;
  }
  // The carry left over can have several digits, since factor can.
  for (; carry > 0; carry /= 10)
    product.insert(product.begin(), static_cast<char>('0' + carry % 10));
  return product;
}

std::string power(std::uint32_t base, int exponent) {
  std::string result = "1";
  for (int i = 0; i < exponent; ++i) result = times(result, base);
  return result;
}

bool is_prime(long long n) {
  if (n < 2) return false;
  for (long long d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return true;
}

// The smoothness callback must not call rand() itself, or the replay loses its place in the
// sequence.
Instance replay_generate_optional(unsigned seed, int (*smoothness)(const char* text)) {
  std::srand(seed);
  Instance instance;
  const int count = std::rand() % 5 + 1;
  instance.err =
      "Generate " + std::to_string(count) + " possibly large number" + (count > 1 ? "s" : "");
  for (int accepted = 1; accepted <= count; ++accepted) {
    std::string candidate;
    do {
      // The length, 12 to 98, is drawn before the digits, and the first digit is never 0.
      const int length = std::rand() % 87 + 12;
      candidate = std::string(1, static_cast<char>('1' + std::rand() % 9));
      while (static_cast<int>(candidate.size()) < length)
        candidate += static_cast<char>('0' + std::rand() % 10);
      // Rejected candidates get a dot too, so err can read "...1.2" after the banner.
      instance.err += ".";
    } while (smoothness(candidate.c_str()) != status::success);
    instance.out += candidate + "\n";
    instance.err += std::to_string(accepted);
  }
  instance.err += "\n";
  instance.out += "0\n";
  return instance;
}

namespace {

// The table's first count primes, found without the sieve under test.
std::vector<long long> first_primes(int count) {
  std::vector<long long> primes;
  for (long long n = 2; static_cast<int>(primes.size()) < count; ++n)
    if (is_prime(n)) primes.push_back(n);
  return primes;
}

}  // namespace

// Start primes are entries 0 to 77 (2 to 397), further factors entries 0 to
// 19623 (2 to 220063), and multiplying stops once the product exceeds entry
// 58873 of the table, 731233.
std::string replay_generate_mandatory(unsigned seed) {
  // Built once, on the first call, because finding these primes by division is slow.
  static const std::vector<long long> small_primes = first_primes(19624);
  constexpr int start_limit = 78;
  constexpr long long bound = 731233;
  std::srand(seed);
  std::string out;
  const int count = std::rand() % 15 + 1;
  for (int number = 0; number < count; ++number) {
    const int multiplications = std::rand() % 5 + 1;
    long long product = small_primes[static_cast<std::size_t>(std::rand() % start_limit)];
    for (int i = 0; i < multiplications; ++i) {
      // Tested before the draw, so stopping early uses up no rand() call. It also bounds the
      // product by 731233 x 220063, about 1.6 x 10^11, far inside long long.
      if (product > bound) break;
      product *= small_primes[static_cast<std::size_t>(std::rand() % 19624)];
    }
    out += std::to_string(product) + "\n";
  }
  return out + "0\n";
}
