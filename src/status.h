// The program's exit statuses, their meanings, and the results of the
// smoothness test that share their numbers.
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

struct Meaning {
  int status;
  const char* words;
};

// What each exit status means, in the words that primesplit-compare and the
// web page show beside the number, and that begin its row in the README. The
// page's copy is made from these lines when it is assembled
// (cmake/status_meanings.cmake), so keep one entry a line.
constexpr Meaning meanings[] = {
    {success, "success"},
    {invalid_input, "invalid input"},
    {write_failed, "standard output could not be written"},
    {allocation_failed, "memory could not be allocated"},
};
constexpr const char* unknown_meaning = "a status primesplit never uses";

constexpr const char* meaning(int status) {
  for (const Meaning& entry : meanings)
    if (entry.status == status) return entry.words;
  return unknown_meaning;
}

}  // namespace primesplit::status
