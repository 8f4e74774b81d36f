/*
 * Strips divisors from the buffer in ascending order, so only primes are recorded; the number must
 * not be zero.
 */
#include "plain_division.h"

#include "digits.h"

int plain_trial_divide(int* digits, primesplit::Factor* factors) {
  using namespace primesplit;
  int found = 0;
  for (int divisor = 2; divisor <= 999999; ++divisor) {
    int exponent = 0;
    while (modulo(digits, divisor) == 0) {
      divide(digits, divisor);
      ++exponent;
    }
    if (exponent > 0) factors[found++] = {divisor, exponent};
  }
  return found;
}
