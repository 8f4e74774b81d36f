// The plain algorithms that the fast code must agree with, shared by the
// tests and the benchmark: trial division by every j from 2 to 999999
// (while modulo by j is 0, divide by j), and a replay of the generator's
// documented order of rand() calls.
#pragma once

#include <string>

#include "trial_division.h"

int plain_trial_divide(int* digits, primesplit::Factor* factors);

// The smoothness test on top of plain_trial_divide.
int plain_test(const char* text);

struct Instance {
  std::string out;  // the numbers and the closing 0
  std::string err;  // banner, dots and counts
};

// What the generator must print after srand(seed), with `smoothness`
// deciding which candidates stay.
Instance replay_generator(unsigned seed, int (*smoothness)(const char* text));
