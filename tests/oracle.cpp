#include "oracle.h"

#include <cstdlib>

#include "digits.h"

using namespace primesplit;

int plain_trial_divide(int* digits, Factor* factors) {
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

int plain_test(const char* text) {
  int digits[digit_capacity];
  if (parse(text, digits) != 0) return 100;
  if (zero(digits)) return 13;
  if (digit_count == 1 && digits[0] == 1) return 0;
  Factor factors[max_factors];
  plain_trial_divide(digits, factors);
  return test_max(digits);
}

Instance replay_generator(unsigned seed, int (*smoothness)(const char* text)) {
  std::srand(seed);
  Instance instance;
  const int count = std::rand() % 5 + 1;
  instance.err =
      "Generate " + std::to_string(count) + " possibly large number" + (count > 1 ? "s" : "");
  for (int accepted = 1; accepted <= count; ++accepted) {
    std::string candidate;
    do {
      const int length = std::rand() % 87 + 12;
      candidate = std::string(1, static_cast<char>('1' + std::rand() % 9));
      while (static_cast<int>(candidate.size()) < length)
        candidate += static_cast<char>('0' + std::rand() % 10);
      instance.err += ".";
    } while (smoothness(candidate.c_str()) != 0);
    instance.out += candidate + "\n";
    instance.err += std::to_string(accepted);
  }
  instance.err += "\n";
  instance.out += "0\n";
  return instance;
}
