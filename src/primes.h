// The ascending table of all primes below the divisor bound, built by a sieve of
// Eratosthenes into arrays the caller owns.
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

// Fills primes (at least prime_count entries) with the same table from a
// sieve of odd numbers, one bit each, that lives on the stack only during
// the call: 62.5 KB instead of 4 MB, so it is quick to build and to touch.
// Returns prime_count.
int fill_primes_compact(std::int32_t* primes);

}  // namespace primesplit
