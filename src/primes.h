// The ascending table of all primes below the divisor bound: built by a sieve
// of Eratosthenes into arrays the caller owns, or unpacked from the committed
// gaps.
#pragma once

#include <cstdint>

namespace primesplit {

// Trial division tries every divisor below this bound, 2 to 999999. What
// follows from it is derived; what the compiler cannot derive is pinned by
// the static_assert, so that a new bound is one edit or a compile error.
constexpr int divisor_bound = 1000000;
constexpr int largest_divisor = divisor_bound - 1;

constexpr int decimal_digits(int value) { return value < 10 ? 1 : 1 + decimal_digits(value / 10); }
// A cofactor with more digits than this exceeds the bound.
constexpr int bound_digits = decimal_digits(divisor_bound);

// One flag per integer 0 to largest_divisor.
constexpr int sieve_size = divisor_bound;

constexpr int integer_square_root(int value) {
  int root = 0;
  while ((root + 1) * (root + 1) <= value) ++root;
  return root;
}
// The sieve marks the multiples of the primes up to this (999): every
// composite below the bound has a prime factor no larger.
constexpr int sieve_prime_limit = integer_square_root(largest_divisor);
// The primes below the bound: how many, and the largest.
constexpr int prime_count = 78498;
constexpr int largest_prime = 999983;
static_assert(divisor_bound == 1000000, "prime_count and largest_prime hold for 10^6 only");
// Room for the table; 1502 entries stay free.
constexpr int prime_capacity = 80000;
static_assert(prime_capacity >= prime_count);

// Sieves in sieve (sieve_size flags; 1 marks a composite) and fills primes
// (prime_capacity entries) from index 0 in ascending order; returns how many
// entries were filled, always prime_count. Both arrays are the caller's so that
// they live wherever it needs them: the fixed-width functions keep them in
// automatic storage, a caller that wants the table for the whole process
// may keep them static.
int fill_primes(int* sieve, int* primes);

// The same table as one byte per prime: half the gap from each odd prime to
// the next, from 3 to largest_prime. Committed as src/prime_gaps.cpp, which
// tools/make_prime_gaps writes from fill_primes, so that no run has to sieve.
constexpr int half_gap_count = prime_count - 2;
extern const unsigned char prime_half_gaps[half_gap_count];

// Writes entries begin to end - 1 of the table to primes[0] onwards;
// previous is entry begin - 1 (ignored for begin 0), so that a caller can
// unpack the table piece by piece, in order, as far as it needs it.
inline void unpack_primes(int begin, int end, std::int32_t previous, std::int32_t* primes) {
  for (int k = begin; k < end; ++k) {
    previous = k < 2 ? k + 2 : previous + 2 * prime_half_gaps[k - 2];
    primes[k - begin] = previous;
  }
}

}  // namespace primesplit
