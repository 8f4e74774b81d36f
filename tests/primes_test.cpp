#include "primes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "oracle.h"

namespace primesplit {
namespace {

// Static: the test needs the table, not the callers' stack discipline.
int sieve[sieve_size];
int primes[prime_capacity];

// 78498 strictly ascending primes ending at 999983 are exactly the primes
// below 1000000. The arrays start dirty, as a caller's stack would be.
TEST(PrimeTable, HoldsEveryPrimeBelowAMillionInOrder) {
  std::fill(sieve, sieve + sieve_size, 1);
  std::fill(primes, primes + prime_capacity, -1);
  const int count = fill_primes(sieve, primes);
  ASSERT_EQ(count, prime_count);
  ASSERT_EQ(count, 78498);
  EXPECT_EQ(primes[0], 2);
  EXPECT_EQ(primes[77], 397);
  EXPECT_EQ(primes[19623], 220063);
  EXPECT_EQ(primes[58873], 731233);
  EXPECT_EQ(primes[count - 1], largest_prime);
  EXPECT_EQ(std::adjacent_find(primes, primes + count, [](int a, int b) { return a >= b; }),
            primes + count);
  for (int i = 0; i < count; ++i) ASSERT_TRUE(is_prime(primes[i])) << primes[i];
  EXPECT_EQ(primes[count], -1);
}

// The committed gaps make the same table, unpacked whole or piece by piece
// in order, as the trial division unpacks it; entries outside the range
// asked for stay as they were.
TEST(PrimeTable, CommittedGapsUnpackToTheSieveTable) {
  std::fill(sieve, sieve + sieve_size, 1);
  const int count = fill_primes(sieve, primes);
  for (const int piece : {prime_count, 512, 7, 1}) {
    std::vector<std::int32_t> table(prime_capacity, -1);
    std::int32_t* unpacked = table.data();
    for (int begin = 0; begin < count; begin += piece)
      unpack_primes(begin, std::min(begin + piece, count), begin == 0 ? 0 : unpacked[begin - 1],
                    unpacked + begin);
    EXPECT_TRUE(std::equal(primes, primes + count, unpacked)) << "pieces of " << piece;
    EXPECT_EQ(unpacked[static_cast<std::size_t>(count)], -1);
  }
}

}  // namespace
}  // namespace primesplit
