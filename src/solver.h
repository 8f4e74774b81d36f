// Factorization reports: the reference solution over digit buffers.
#pragma once

#include <span>

#include "trial_division.h"

namespace primesplit {

// Prints the factorization report of one number, the one format of both
// solvers: the header line with number as typed, then the factor line: "1"
// when there are neither factors nor a cofactor (the number 1), otherwise
// the factors joined by " x ", and the cofactor that trial division could
// not split, unless it is null, as the tail "1 x N".
void print_report(const char* number, std::span<const Factor> factors, const char* cofactor);

// Reads numbers line by line and prints a report for each, until a line of
// zeros (returns status::success), invalid input (status::invalid_input) or
// a failed write to standard output (reports it; status::write_failed).
int solve_optional();

// Reads one signed decimal integer from standard input as "%lld" does: skips
// white space, takes an optional sign and then the digits, and pushes the
// first character after them back. Returns false at end of input, when no
// digit comes where the number should start (a sign already read stays
// consumed), and when the value lies outside long long, where the
// conversion's behaviour is undefined and C libraries differ.
bool read_integer(long long* value);

// Reads whitespace-separated signed 64-bit numbers and prints a report for
// each, until the number 0 (returns status::success) or invalid input: a
// token that is not a number in range, a negative number, or end of input
// (status::invalid_input), or a failed write to standard output (reports it;
// status::write_failed).
// Builds the prime table on its own stack, about 4.3 MB.
int solve_mandatory();

}  // namespace primesplit
