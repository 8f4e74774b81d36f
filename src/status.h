// The program's exit statuses, and the results of the smoothness test that
// share their numbers.
#pragma once

namespace primesplit::status {

constexpr int success = 0;
// Standard output could not be written.
constexpr int write_failed = 1;
// Smoothness test: the candidate is zero.
constexpr int zero_candidate = 13;
// Input that breaks the rules, or a smoothness-test text without a digit.
constexpr int invalid_input = 100;
// Smoothness test: the cofactor has more digits than the divisor bound.
constexpr int cofactor_too_long = 102;
// Smoothness test: the cofactor has as many digits, but exceeds the bound.
constexpr int cofactor_too_large = 103;
// Memory could not be allocated (the value -1 as an exit status).
constexpr int allocation_failed = 255;

}  // namespace primesplit::status
