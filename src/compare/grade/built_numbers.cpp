#include "grade/built_numbers.h"

#include <algorithm>

namespace {

constexpr std::uint32_t million = 1000000;

// The digits of number from the last, each with its value.
int digit_at(const std::string& number, std::size_t from_end) {
  return number[number.size() - 1 - from_end] - '0';
}

std::string reversed(std::string digits) {
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::string without_leading_zeros(const std::string& number) {
  std::size_t first = number.find_first_not_of('0');
  return first == std::string::npos ? "0" : number.substr(first);
}

// A prime below bound, every prime below it as likely as any other.
std::uint32_t random_prime_below(Random& random, std::uint32_t bound) {
  const std::vector<std::uint32_t>& primes = small_primes();
  std::size_t count = static_cast<std::size_t>(
      std::lower_bound(primes.begin(), primes.end(), bound) - primes.begin());
  return primes[random_between(random, 0, count - 1)];
}

// A factor of at most room digits: a prime of a random number of digits, so
// that small and large primes are both common, or one drawn before again.
std::uint32_t random_factor(Random& random, std::size_t room,
                            const std::vector<std::uint32_t>& drawn) {
  std::size_t most_digits = std::min<std::size_t>(room, 6);
  if (!drawn.empty() && random_between(random, 0, 3) == 0) {
    std::uint32_t again = drawn[random_between(random, 0, drawn.size() - 1)];
    if (std::to_string(again).size() <= most_digits) return again;
  }
  std::uint32_t bound = 10;
  for (std::size_t digits = random_between(random, 1, most_digits); digits > 1; --digits)
    bound *= 10;
  return random_prime_below(random, bound);
}

// number * factor + addend.
std::string multiply_add(const std::string& number, std::uint32_t factor, std::uint32_t addend) {
  std::string result;
  std::uint64_t carry = addend;
  for (std::size_t i = 0; i < number.size(); ++i) {
    carry += static_cast<std::uint64_t>(digit_at(number, i)) * factor;
    result += static_cast<char>('0' + carry % 10);
    carry /= 10;
  }
  for (; carry > 0; carry /= 10) result += static_cast<char>('0' + carry % 10);
  return without_leading_zeros(reversed(result));
}

}  // namespace

std::string times(const std::string& number, std::uint32_t factor) {
  return multiply_add(number, factor, 0);
}

std::string plus(const std::string& number, std::uint32_t addend) {
  return multiply_add(number, 1, addend);
}

std::string minus(const std::string& number, std::uint32_t subtrahend) {
  std::string result;
  std::int64_t borrow = subtrahend;
  for (std::size_t i = 0; i < number.size(); ++i) {
    std::int64_t digit = digit_at(number, i) - borrow % 10;
    borrow /= 10;
    if (digit < 0) {
      digit += 10;
      ++borrow;
    }
    result += static_cast<char>('0' + digit);
  }
  return without_leading_zeros(reversed(result));
}

std::string power(std::uint32_t base, int exponent) {
  std::string result = "1";
  for (int i = 0; i < exponent; ++i) result = times(result, base);
  return result;
}

std::string product(const std::vector<std::uint32_t>& factors) {
  std::string result = "1";
  for (std::uint32_t factor : factors) result = times(result, factor);
  return result;
}

const std::vector<std::uint32_t>& small_primes() {
  static const std::vector<std::uint32_t> primes = [] {
    std::vector<bool> composite(million, false);
    std::vector<std::uint32_t> found;
    for (std::uint32_t n = 2; n < million; ++n) {
      if (composite[n]) continue;
      found.push_back(n);
      for (std::uint64_t multiple = std::uint64_t{n} * n; multiple < million; multiple += n)
        composite[multiple] = true;
    }
    return found;
  }();
  return primes;
}

bool is_prime(std::uint64_t n) {
  if (n < 2) return false;
  for (std::uint32_t p : small_primes()) {
    if (std::uint64_t{p} * p > n) return true;
    if (n % p == 0) return false;
  }
  return true;
}

std::vector<std::string> around_power_of_two(int exponent, std::uint32_t small) {
  std::string two_pow = power(2, exponent);
  return {minus(two_pow, small), minus(two_pow, 1), two_pow, plus(two_pow, 1),
          plus(two_pow, small)};
}

std::string first_primes_product(int count) {
  const std::vector<std::uint32_t>& primes = small_primes();
  return product({primes.begin(), primes.begin() + count});
}

std::string consecutive_primes_product(std::uint32_t from, std::size_t digits, int& count) {
  const std::vector<std::uint32_t>& primes = small_primes();
  auto next = std::lower_bound(primes.begin(), primes.end(), from);
  std::string result = "1";
  count = 0;
  for (; next != primes.end(); ++next, ++count) {
    std::string longer = times(result, *next);
    if (longer.size() > digits) break;
    result = longer;
  }
  return result;
}

std::size_t random_between(Random& random, std::size_t low, std::size_t high) {
  return std::uniform_int_distribution<std::size_t>(low, high)(random);
}

std::string random_smooth(Random& random, std::size_t digits) {
  std::string result = "1";
  std::vector<std::uint32_t> drawn;
  // Each factor fits in the digits left, so the product never passes digits
  // digits; it grows by at least a factor of 2 a step, so it gets there.
  while (result.size() < digits) {
    std::uint32_t factor = random_factor(random, digits - result.size(), drawn);
    std::string larger = times(result, factor);
    if (larger.size() > digits) continue;
    drawn.push_back(factor);
    result = larger;
  }
  return result;
}

std::uint32_t random_small_prime(Random& random) { return random_prime_below(random, million); }

std::uint32_t random_prime_above_million(Random& random) {
  // Below 2^32, so that one multiply takes it.
  std::uint64_t prime;
  do {
    std::uint64_t low = million;
    for (std::size_t extra = random_between(random, 0, 3); extra > 0; --extra) low *= 10;
    std::uint64_t high = std::min<std::uint64_t>(low * 10, std::uint64_t{1} << 32) - 1;
    prime = std::uniform_int_distribution<std::uint64_t>(low + 1, high)(random);
  } while (!is_prime(prime));
  return static_cast<std::uint32_t>(prime);
}

std::string random_digits(Random& random, std::size_t digits) {
  std::string result;
  for (std::size_t i = 0; i < digits; ++i)
    result += static_cast<char>('0' + random_between(random, i == 0 && digits > 1 ? 1 : 0, 9));
  return result;
}

std::string random_with_prime_above_million(Random& random, std::size_t digits) {
  std::uint32_t prime = random_prime_above_million(random);
  std::size_t prime_digits = std::to_string(prime).size();
  std::size_t smooth_digits = digits > prime_digits + 2 ? digits - prime_digits : 2;
  return times(random_smooth(random, smooth_digits), prime);
}

std::string random_near_two_to_64(Random& random) {
  std::string two_pow_64 = power(2, 64);
  std::size_t offset = random_between(random, 0, 2000);
  return offset >= 1000 ? plus(two_pow_64, static_cast<std::uint32_t>(offset - 1000))
                        : minus(two_pow_64, static_cast<std::uint32_t>(1000 - offset));
}
