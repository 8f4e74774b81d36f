#include "solver.h"

#include <cstdio>

#include "digits.h"

namespace primesplit {

namespace {

void print_factor(const Factor& factor) {
  if (factor.exponent == 1)
    std::printf("%d", factor.divisor);
  else
    std::printf("%d^%d", factor.divisor, factor.exponent);
}

bool is_one(const int* digits) { return digit_count == 1 && digits[0] == 1; }

// Whatever is left beyond a single 0 or 1, typed leading zeros included.
bool has_tail(const int* cofactor) { return digit_count > 1 || cofactor[0] > 1; }

}  // namespace

void print_factors(std::span<const Factor> factors) {
  const char* separator = "";
  for (const Factor& factor : factors) {
    std::fputs(separator, stdout);
    print_factor(factor);
    separator = " x ";
  }
}

// Joined with " x " like any factor, so that the line multiplies out to the
// number.
void print_tail_prefix(bool after_factors) {
  std::fputs(after_factors ? " x 1 x " : "1 x ", stdout);
}

int solve_optional() {
  DigitBuffer digits = allocate_digits();
  Factor factors[max_factors];
  for (;;) {
    if (read(digits.get()) != 0) return 100;
    if (zero(digits.get())) return 0;
    std::fputs("Prvociselny rozklad cisla ", stdout);
    write(digits.get());
    std::fputs(" je:\n", stdout);
    if (is_one(digits.get())) {
      std::fputs("1\n", stdout);
      continue;
    }
    const int found = trial_divide(digits.get(), factors);
    print_factors(std::span(factors, static_cast<std::size_t>(found)));
    if (has_tail(digits.get())) {
      print_tail_prefix(found > 0);
      write(digits.get());
    }
    std::fputs("\n", stdout);
  }
}

}  // namespace primesplit
