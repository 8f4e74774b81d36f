// Factorization reports: the reference solution over digit buffers.
#pragma once

#include <span>

#include "trial_division.h"

namespace primesplit {

// Prints the factors joined by " x ", without a newline.
void print_factors(std::span<const Factor> factors);

// Starts the tail that shows a cofactor above 1 left by trial division; the
// caller prints the cofactor itself after it.
void print_tail_prefix(bool after_factors);

// Reads numbers line by line and prints a report for each, until a line of
// zeros (returns 0), invalid input (returns 100) or a failed write to
// standard output (reports it and returns 1).
int solve_optional();

// Reads one signed decimal integer from standard input as "%lld" does: skips
// white space, takes an optional sign and then the digits, and pushes the
// first character after them back. Returns false at end of input, when no
// digit comes where the number should start (a sign already read stays
// consumed), and when the value lies outside long long, where the
// conversion's behaviour is undefined and C libraries differ.
bool read_integer(long long* value);

// Reads whitespace-separated signed 64-bit numbers and prints a report for
// each, until the number 0 (returns 0) or invalid input: a token that is not
// a number in range, a negative number, or end of input (returns 100), or
// a failed write to standard output (reports it and returns 1).
// Builds the prime table on its own stack, about 4.3 MB.
int solve_mandatory();

}  // namespace primesplit
