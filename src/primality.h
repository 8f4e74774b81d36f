// Primality of a 64-bit number, proved: a deterministic Miller-Rabin test.
#pragma once

#include <cstdint>

namespace primesplit {

// Whether n is a prime. Exact for every 64-bit n: 0 and 1 are not primes.
bool is_prime_64(std::uint64_t n);

}  // namespace primesplit
