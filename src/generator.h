// Random valid inputs for the solvers.
#pragma once

namespace primesplit {

// Smoothness test of a candidate: status::success if its cofactor after
// trial division is at most the divisor bound, status::zero_candidate if the
// number is zero, status::invalid_input if text does not start with a digit
// (or its digit run does not fit the buffer), status::cofactor_too_long if
// the cofactor has more digits than the bound, status::cofactor_too_large
// otherwise.
int test(const char* text);

// Prints one to five numbers of 12 to 98 digits that pass test, then "0",
// with progress on standard error. Draws from rand(); seed it first.
// Returns status::success, or status::write_failed once a write to
// standard output has failed (reported).
int generate_optional();

// Prints one to fifteen products of two to six table primes, each well inside
// a signed 64-bit integer, one per line, then "0". Draws from rand(); seed it
// first. Builds the prime table on its own stack, about 4.3 MB.
void generate_mandatory();

// rand() mod 100.
int random_value();

}  // namespace primesplit
