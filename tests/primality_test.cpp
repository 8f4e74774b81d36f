// The primality test must be exact on every 64-bit number: against the
// sieve below 10^6, and on numbers built to pass weaker tests.
#include "primality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "oracle.h"
#include "primes.h"

namespace primesplit {
namespace {

int sieve[sieve_size];
int primes[prime_capacity];

// Every number below 10^6, 0 and 1 and the bases themselves included.
TEST(Primality, AgreesWithTheSieveBelowAMillion) {
  fill_primes(sieve, primes);
  for (std::uint64_t n = 0; n < sieve_size; ++n)
    ASSERT_EQ(is_prime_64(n), n >= 2 && sieve[n] == 0) << n;
}

// The least composite that passes the strong test to each of the first k
// primes (k = 1 to 11; the next is above 2^64), and Carmichael numbers,
// which pass the plain Fermat test to every base prime to them.
TEST(Primality, RejectsStrongPseudoprimesAndCarmichaelNumbers) {
  for (const std::uint64_t n :
       {2047ull, 1373653ull, 25326001ull, 3215031751ull, 2152302898747ull, 3474749660383ull,
        341550071728321ull, 3825123056546413051ull, 561ull, 41041ull, 825265ull, 321197185ull,
        5394826801ull, 232250619601ull, 9746347772161ull})
    EXPECT_FALSE(is_prime_64(n)) << n;
}

// Chernick's (6k + 1)(12k + 1)(18k + 1), a Carmichael number when the three
// are primes, of every size up to 2^64; and p (2p - 1) with 2p - 1 = +-1
// mod 8, a Fermat pseudoprime to base 2 when both are primes.
TEST(Primality, RejectsBuiltPseudoprimesOfEverySize) {
  int carmichael = 0;
  for (std::uint64_t k = 1; k < 200000; ++k) {
    if (!is_prime(static_cast<long long>(6 * k + 1)) ||
        !is_prime(static_cast<long long>(12 * k + 1)) ||
        !is_prime(static_cast<long long>(18 * k + 1)))
      continue;
    ++carmichael;
    EXPECT_FALSE(is_prime_64((6 * k + 1) * (12 * k + 1) * (18 * k + 1))) << k;
  }
  EXPECT_GT(carmichael, 1000);
  int fermat = 0;
  for (std::uint64_t p = 3; p < 3000000000ull; p += 2 + p / 1024 * 2) {
    const std::uint64_t q = 2 * p - 1;
    if (q % 8 != 1 && q % 8 != 7) continue;
    if (!is_prime(static_cast<long long>(p)) || !is_prime(static_cast<long long>(q))) continue;
    ++fermat;
    EXPECT_FALSE(is_prime_64(p * q)) << p;
  }
  EXPECT_GT(fermat, 40);
}

// Near 2^32 and 2^64, where the Montgomery arithmetic's words are full:
// the primes among 2^64 - 1 to 2^64 - 300 and 2^32 - 1 to 2^32 + 100, and
// products of primes just below 2^32.
TEST(Primality, ExactNearTwoToThe32AndTheTopOf64Bits) {
  const std::vector<std::uint64_t> below_2_64 = {59, 83, 95, 179, 189, 257, 279};
  for (std::uint64_t k = 1; k <= 300; ++k) {
    const bool prime = std::find(below_2_64.begin(), below_2_64.end(), k) != below_2_64.end();
    EXPECT_EQ(is_prime_64(0 - k), prime) << "2^64 - " << k;
  }
  for (std::uint64_t n = (1ull << 32) - 100; n <= (1ull << 32) + 100; ++n)
    EXPECT_EQ(is_prime_64(n), is_prime(static_cast<long long>(n))) << n;
  const std::uint64_t near_2_32[] = {4294967291ull, 4294967279ull, 4294967231ull, 4294967197ull};
  for (const std::uint64_t p : near_2_32)
    for (const std::uint64_t q : near_2_32) EXPECT_FALSE(is_prime_64(p * q)) << p << " x " << q;
  EXPECT_FALSE(is_prime_64(1000003ull * 1000003ull * 1000003ull));
  EXPECT_TRUE(is_prime_64(67280421310721ull));  // 2^64 + 1 = 274177 x 67280421310721
}

}  // namespace
}  // namespace primesplit
