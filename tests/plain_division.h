// The plain trial division: every j from 2 to 999999, while modulo by j is
// 0, divide by j. Slow but obviously right, it is the oracle that the fast
// trial division is compared with, in the tests and in the benchmark.
#pragma once

#include "trial_division.h"

int plain_trial_divide(int* digits, primesplit::Factor* factors);
