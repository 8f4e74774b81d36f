// Trial division of a digit buffer by every integer from 2 to 999999.
#pragma once

namespace primesplit {

// One divisor found by trial division and how often it divided.
struct Factor {
  int divisor;
  int exponent;
};

// A number below 10^100 has at most 53 distinct prime factors (the product
// of the first 54 primes exceeds it), so 64 entries always suffice.
constexpr int max_factors = 64;

// Divides the non-zero number in digits by every j from 2 to 999999 as often
// as j divides it, in increasing order, and records each j that did; returns
// how many. The buffer and digit_count end exactly as repeated modulo and
// divide would leave them: the cofactor without leading zeros if anything
// divided, the untouched typed digits if nothing did.
int trial_divide(int* digits, Factor* factors);

// Whether the non-zero number in digits has no prime factor above 999983,
// that is, whether trial_divide would leave a cofactor of at most 1000000.
// Leaves the buffer as it is, and stops as soon as the answer is no.
bool is_smooth(const int* digits);

// From now on takes the two-lane path that processors without AVX2 take,
// so that the tests can compare it too. Both paths build the same table.
void use_portable_path();

// From now on takes the fastest path the processor has, as at start.
void use_fastest_path();

// Whether a rest below 2^64 that is a proven prime ends the division at
// once (on at start) or the scan goes on to the end, so that the tests can
// compare the two. Either way the outcome is the same.
void use_prime_rest_stop(bool on);

}  // namespace primesplit
