// Trial division with the stop at a proven prime rest against the scan
// without it, on random numbers of 1 to 100 digits: the same factors, the
// same digit buffer and digit count, the same verdict of is_smooth. Prints
// how many numbers it tried, how many of them ended at the stop's test, and
// every one that differed; exits 1 if any did. bench/prime_rest_million.sh
// runs a million of them.
//
//   primesplit_prime_rest_differential COUNT SEED
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "digits.h"
#include "oracle.h"
#include "primality.h"
#include "primes.h"
#include "trial_division.h"

namespace {

using namespace primesplit;

struct Outcome {
  std::vector<int> factors;  // divisor, exponent, divisor, ...
  std::vector<int> cells;
  int count;
  bool smooth;
};

Outcome divide(const std::string& number, bool stop) {
  use_prime_rest_stop(stop);
  Outcome outcome{{}, std::vector<int>(digit_capacity, -1), 0, false};
  parse(number.c_str(), outcome.cells.data());
  Factor factors[max_factors];
  const int found = trial_divide(outcome.cells.data(), factors);
  outcome.count = digit_count;
  for (int i = 0; i < found; ++i) {
    outcome.factors.push_back(factors[i].divisor);
    outcome.factors.push_back(factors[i].exponent);
  }
  std::vector<int> typed(digit_capacity, -1);
  parse(number.c_str(), typed.data());
  outcome.smooth = is_smooth(typed.data());
  return outcome;
}

bool same(const Outcome& a, const Outcome& b) {
  return a.factors == b.factors && a.cells == b.cells && a.count == b.count && a.smooth == b.smooth;
}

int sieve[sieve_size];
int primes[prime_capacity];

class Numbers {
 public:
  explicit Numbers(unsigned seed) : random_(seed) { fill_primes(sieve, primes); }

  // A quarter each: digit strings of 1 to 100 digits; small primes times a
  // rest of 7 to 20 digits, most often a prime below 2^64 or a product of
  // two primes above 10^6; the same typed with leading zeros; numbers
  // within 10^6 of 2^64 behind small primes.
  std::string next(int kind) {
    switch (kind) {
      case 0:
        return digits(uniform(1, 100), true);
      case 1:
        return behind_small_primes(digits(uniform(7, 20), false));
      case 2:
        return with_zeros(behind_small_primes(digits(uniform(7, 20), false)));
      default: {
        const std::uint64_t offset = uniform(0, 1000000);
        const std::string near =
            uniform(0, 1) == 0 ? std::to_string(0 - offset - 1) : plus_two_to_64(offset);
        return behind_small_primes(near);
      }
    }
  }

 private:
  std::uint64_t uniform(std::uint64_t low, std::uint64_t high) {
    return std::uniform_int_distribution<std::uint64_t>(low, high)(random_);
  }

  std::string digits(std::uint64_t length, bool zeros_allowed) {
    std::string number;
    for (std::uint64_t i = 0; i < length; ++i)
      number += static_cast<char>('0' + uniform(i == 0 && !zeros_allowed ? 1 : 0, 9));
    if (number.find_first_not_of('0') == std::string::npos) number.back() = '7';
    return number;
  }

  std::string behind_small_primes(std::string number) {
    for (std::uint64_t i = uniform(0, 6); i > 0; --i) {
      // Most from the first block, some from the rest of the table.
      const std::uint64_t limit = uniform(0, 3) == 0 ? prime_count - 1 : 600;
      const std::string product =
          times(number, static_cast<std::uint32_t>(primes[uniform(0, limit)]));
      if (product.size() > digit_capacity) break;
      number = product;
    }
    return number;
  }

  std::string with_zeros(const std::string& number) {
    const std::size_t room = digit_capacity - number.size();
    return std::string(std::min<std::size_t>(uniform(1, 3), room), '0') + number;
  }

  static std::string plus_two_to_64(std::uint64_t k) {
    std::string sum = power(2, 64);
    for (auto digit = sum.rbegin(); digit != sum.rend() && k != 0; ++digit) {
      k += static_cast<std::uint64_t>(*digit - '0');
      *digit = static_cast<char>('0' + k % 10);
      k /= 10;
    }
    return sum;
  }

  std::mt19937_64 random_;
};

// The rest the full scan left, when it is a prime between 10^6 and 2^64:
// the numbers whose scan the stop cuts short.
bool ends_at_prime_rest(const Outcome& full) {
  std::string rest;
  for (auto i = static_cast<std::size_t>(full.count); i-- > 0;)
    rest += static_cast<char>('0' + full.cells[i]);
  rest.erase(0, std::min(rest.find_first_not_of('0'), rest.size() - 1));
  if (rest.size() < 7 || rest.size() > 20) return false;
  if (rest.size() == 20 && rest >= power(2, 64)) return false;
  return is_prime_64(std::stoull(rest));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: primesplit_prime_rest_differential COUNT SEED\n", stderr);
    return 2;
  }
  const long count = std::atol(argv[1]);
  Numbers numbers(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
  long prime_rests = 0, different = 0;
  for (long i = 0; i < count; ++i) {
    const std::string number = numbers.next(static_cast<int>(i % 4));
    const Outcome fast = divide(number, true);
    const Outcome full = divide(number, false);
    if (ends_at_prime_rest(full)) ++prime_rests;
    if (same(fast, full)) continue;
    ++different;
    std::printf("DIFFERENT: %s\n", number.c_str());
  }
  std::printf("%ld numbers, %ld ending at a prime rest between 10^6 and 2^64, %ld different\n",
              count, prime_rests, different);
  return different == 0 ? 0 : 1;
}
