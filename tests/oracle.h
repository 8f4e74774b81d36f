// The plain algorithms that the fast code must agree with, shared by the
// tests, the fuzz targets and the benchmark: trial division by every j from
// 2 to the largest divisor (while modulo by j is 0, divide by j), primality
// by division, and replays of the generators' documented order of rand()
// calls.
#pragma once

#include <cstdint>
#include <string>

#include "trial_division.h"

int plain_trial_divide(int* digits, primesplit::Factor* factors);

// The smoothness test on top of plain_trial_divide.
int plain_test(const char* text);

// Decimal arithmetic on digit strings, for numbers the tests build: number
// times a small factor, and base^exponent.
std::string times(const std::string& number, std::uint32_t factor);
std::string power(std::uint32_t base, int exponent);

// Whether n is a prime, by trial division up to its square root.
bool is_prime(long long n);

struct Instance {
  std::string out;  // the numbers and the closing 0
  std::string err;  // banner, dots and counts
};

// What generate_optional must print after srand(seed), with `smoothness`
// deciding which candidates stay.
Instance replay_generate_optional(unsigned seed, int (*smoothness)(const char* text));

// What generate_mandatory must print after srand(seed).
std::string replay_generate_mandatory(unsigned seed);
