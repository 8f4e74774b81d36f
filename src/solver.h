// Factorization reports: the reference solution over digit buffers.
#pragma once

#include <span>

namespace primesplit {

// One divisor found by trial division and how often it divided.
struct Factor {
  int divisor;
  int exponent;
};

// A number below 10^100 has at most 53 distinct prime factors (the product
// of the first 54 primes exceeds it), so 64 entries always suffice.
constexpr int max_factors = 64;

// Divides the number by every j from 2 to 999999 as often as j divides it,
// recording each j that did, in increasing order; returns how many. The
// buffer is left holding the cofactor (untouched if nothing divided).
int trial_divide(int* digits, Factor* factors);

// Prints the factors joined by " x ", without a newline.
void print_factors(std::span<const Factor> factors);

// Starts the tail that shows a cofactor above 1 left by trial division; the
// caller prints the cofactor itself after it.
void print_tail_prefix(bool after_factors);

// Reads numbers line by line and prints a report for each, until a line of
// zeros (returns 0) or invalid input (returns 100).
int solve_optional();

}  // namespace primesplit
