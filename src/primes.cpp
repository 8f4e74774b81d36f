#include "primes.h"

#include <algorithm>

namespace primesplit {

namespace {

// Marks every multiple of each prime up to sieve_prime_limit as composite,
// starting at twice the prime.
void sieve_composites(int* sieve) {
  std::fill(sieve, sieve + sieve_size, 0);
  for (int p = 2; p <= sieve_prime_limit; ++p) {
    if (sieve[p] != 0) continue;
    for (int multiple = 2 * p; multiple < sieve_size; multiple += p) sieve[multiple] = 1;
  }
}

}  // namespace

// The number of primes below the bound never changes, so the fill needs no
// capacity test.
int fill_primes(int* sieve, int* primes) {
  sieve_composites(sieve);
  int count = 0;
  for (int n = 2; n < sieve_size; ++n)
    if (sieve[n] == 0) primes[count++] = n;
  return count;
}

}  // namespace primesplit
