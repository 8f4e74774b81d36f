// The ascending table of all primes below 1000000, built by a sieve of
// Eratosthenes into arrays the caller owns.
#pragma once

#include <cstdint>

namespace primesplit {

// One flag per integer 0 to 999999.
constexpr int sieve_size = 1000000;
// Room for the table; the 78498 primes below 1000000 leave 1502 entries free.
constexpr int prime_capacity = 80000;

// Sieves in sieve (sieve_size flags; 1 marks a composite) and fills primes
// (prime_capacity entries) from index 0 in ascending order; returns how many
// entries were filled, always 78498. Both arrays are the caller's so that
// they live wherever it needs them: the fixed-width functions keep them in
// automatic storage, a caller that wants the table for the whole process
// may keep them static.
int fill_primes(int* sieve, int* primes);

// Fills primes (at least 78498 entries) with the same table from a sieve of
// odd numbers, one bit each, that lives on the stack only during the call:
// 62.5 KB instead of 4 MB, so it is quick to build and to touch. Returns
// 78498.
int fill_primes_compact(std::int32_t* primes);

}  // namespace primesplit
