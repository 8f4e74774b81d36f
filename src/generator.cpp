#include "generator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "digits.h"
#include "primes.h"
#include "status.h"
#include "trial_division.h"

namespace primesplit {

int test(const char* text) {
  DigitBuffer digits = allocate_digits();
  if (parse(text, digits.get()) != status::success) return status::invalid_input;
  if (zero(digits.get())) return status::zero_candidate;
  if (digit_count == 1 && digits[0] == 1) return status::success;
  Factor factors[max_factors];
  trial_divide(digits.get(), factors);
  return test_max(digits.get());
}

namespace {

// The longest candidate has 98 digits; the rest stays NUL.
constexpr int candidate_size = 101;

// Fills candidate with a fresh random digit string of 12 to 98 digits.
void draw_candidate(char* candidate) {
  std::memset(candidate, 0, candidate_size);
  const int extra_digits = std::rand() % 87 + 11;
  candidate[0] = static_cast<char>('1' + std::rand() % 9);
  for (int i = 1; i <= extra_digits; ++i) candidate[i] = static_cast<char>('0' + std::rand() % 10);
}

// The same verdict as test(candidate) == 0 for a drawn candidate, which is
// always a valid non-zero digit string, but with the early abort that test
// must not take: test reports which way a number failed. Like test, it
// works on a buffer of its own, so that a failed allocation shows at the
// same point of the progress.
bool accepted(const char* candidate) {
  DigitBuffer digits = allocate_digits();
  parse(candidate, digits.get());
  return is_smooth(digits.get());
}

void show_progress(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

// Formatted here and written as text: printf to the unbuffered standard
// error formats on an 8 KB buffer on the stack, more than a small stack
// has.
void show_count(int count) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", count);
  show_progress(text);
}

}  // namespace

int generate_optional() {
  const int last = std::rand() % 5;
  char banner[64];
  std::snprintf(banner, sizeof banner, "Generate %d possibly large %s", last + 1,
                last != 0 ? "numbers" : "number");
  std::fputs(banner, stderr);
  char candidate[candidate_size];
  for (int i = 0; i <= last; ++i) {
    do {
      draw_candidate(candidate);
      show_progress(".");
    } while (!accepted(candidate));
    std::printf("%s\n", candidate);
    if (output_failed()) return report_write_error();
    show_count(i + 1);
  }
  std::fputs("\n", stderr);
  std::puts("0");
  return status::success;
}

namespace {

// An index limit that is the given fraction of the table's size.
int table_fraction(int prime_count, double fraction) {
  return static_cast<int>(static_cast<double>(prime_count) * fraction);
}

// A prime of at most 397, then up to max_extra primes of at most 220063,
// each multiplied in only while the product is at most 731233. The largest
// product is thus at most 731233 * 220063, about 1.6e11.
long long draw_product(const int* primes, int prime_count, int max_extra) {
  const int start_limit = table_fraction(prime_count, 0.001);
  const int bound = primes[table_fraction(prime_count, 0.75)];
  const int factor_limit = table_fraction(prime_count, 0.25);
  long long product = primes[std::rand() % start_limit];
  for (int i = 0; i < max_extra && product <= bound; ++i)
    product *= primes[std::rand() % factor_limit];
  return product;
}

}  // namespace

void generate_mandatory() {
  int sieve[sieve_size];
  int primes[prime_capacity];
  const int filled = fill_primes(sieve, primes);
  const int last = std::rand() % 15;
  for (int i = 0; i <= last; ++i) {
    const int max_extra = std::rand() % 5 + 1;
    std::printf("%lld\n", draw_product(primes, filled, max_extra));
  }
  std::puts("0");
}

int random_value() { return std::rand() % 100; }

}  // namespace primesplit
