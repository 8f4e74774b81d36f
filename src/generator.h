// Random valid inputs for the solvers.
#pragma once

namespace primesplit {

// Smoothness test of a candidate: 0 if its cofactor after trial division is
// at most 1000000, 13 if the number is zero, 100 if text does not start with
// a digit (or its digit run does not fit the buffer), 102 if the cofactor
// has more than 7 digits, 103 otherwise.
int test(const char* text);

// Prints one to five numbers of 12 to 98 digits that pass test, then "0",
// with progress on standard error. Draws from rand(); seed it first.
// Returns 0, or 1 once a write to standard output has failed (reported).
int generate_optional();

// Prints one to fifteen products of two to six table primes, each well inside
// a signed 64-bit integer, one per line, then "0". Draws from rand(); seed it
// first. Builds the prime table on its own stack, about 4.3 MB.
void generate_mandatory();

// rand() mod 100.
int random_value();

}  // namespace primesplit
