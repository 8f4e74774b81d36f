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
// zeros (returns 0) or invalid input (returns 100).
int solve_optional();

}  // namespace primesplit
