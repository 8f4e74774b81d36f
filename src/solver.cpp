#include "solver.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "digits.h"
#include "primes.h"
#include "status.h"

namespace primesplit {

namespace {

// The longest int as text, sign included.
constexpr int int_text_capacity = 11;

// A report, built in a buffer and written with one fwrite (a few for the
// longest): a printf per piece costs more than the trial division of a
// short number. Small, so that the solver runs on a small stack.
struct ReportText {
  static constexpr std::size_t capacity = 512;
  char text[capacity];
  std::size_t length = 0;
};

void flush(ReportText& report) {
  std::fwrite(report.text, 1, report.length, stdout);
  report.length = 0;
}

// Writes out what the buffer holds if size more bytes would not fit.
void make_room(ReportText& report, std::size_t size) {
  if (report.length + size > ReportText::capacity) flush(report);
}

// Every piece is at most a number, text_capacity bytes.
void append(ReportText& report, const char* text) {
  const std::size_t size = std::strlen(text);
  make_room(report, size);
  std::memcpy(report.text + report.length, text, size);
  report.length += size;
}

void append_int(ReportText& report, int value) {
  char digits[int_text_capacity];
  int count = 0;
  // In unsigned arithmetic, so that the most negative int has a magnitude.
  auto magnitude = static_cast<unsigned>(value);
  if (value < 0) magnitude = 0u - magnitude;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) report.text[report.length++] = '-';
  while (count > 0) report.text[report.length++] = digits[--count];
}

void append_factor(ReportText& report, const Factor& factor) {
  make_room(report, 2 * int_text_capacity + 1);
  append_int(report, factor.divisor);
  if (factor.exponent == 1) return;
  report.text[report.length++] = '^';
  append_int(report, factor.exponent);
}

bool is_one(const int* digits) { return digit_count == 1 && digits[0] == 1; }

// Whatever is left beyond a single 0 or 1, typed leading zeros included.
bool has_tail(const int* cofactor) { return digit_count > 1 || cofactor[0] > 1; }

}  // namespace

void print_report(const char* number, std::span<const Factor> factors, const char* cofactor) {
  ReportText report;
  append(report, "Prvociselny rozklad cisla ");
  append(report, number);
  append(report, " je:\n");
  const char* separator = "";
  for (const Factor& factor : factors) {
    append(report, separator);
    append_factor(report, factor);
    separator = " x ";
  }
  // The tail is joined with " x " like any factor, so that the line
  // multiplies out to the number.
  if (cofactor != nullptr) {
    append(report, separator);
    append(report, "1 x ");
    append(report, cofactor);
  }
  if (factors.empty() && cofactor == nullptr) append(report, "1");
  append(report, "\n");
  flush(report);
}

int solve_optional() {
  DigitBuffer digits = allocate_digits();
  Factor factors[max_factors];
  char number[text_capacity];
  char cofactor[text_capacity];
  for (;;) {
    if (read(digits.get()) != status::success) return status::invalid_input;
    if (zero(digits.get())) return status::success;
    to_text(digits.get(), number);
    if (is_one(digits.get())) {
      print_report(number, {}, nullptr);
    } else {
      const int found = trial_divide(digits.get(), factors);
      const bool tail = has_tail(digits.get());
      if (tail) to_text(digits.get(), cofactor);
      print_report(number, std::span(factors, static_cast<std::size_t>(found)),
                   tail ? cofactor : nullptr);
    }
    if (output_failed()) return report_write_error();
  }
}

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// "%lld" of any long long, sign and NUL included, fits.
constexpr int integer_text_capacity = 21;

// The magnitude of the most negative long long, one more than the largest.
constexpr unsigned long long most_negative_magnitude = 9223372036854775808ull;

// Takes a run of digits starting with first; false if its value exceeds
// limit. The whole run is consumed either way and the character after it
// pushed back.
bool read_magnitude(int first, unsigned long long limit, unsigned long long* magnitude) {
  bool in_range = true;
  *magnitude = 0;
  int c = first;
  for (; is_digit(c); c = std::getchar()) {
    const auto digit = static_cast<unsigned long long>(c - '0');
    in_range = in_range && *magnitude <= (limit - digit) / 10;
    if (in_range) *magnitude = *magnitude * 10 + digit;
  }
  if (c != EOF) std::ungetc(c, stdin);
  return in_range;
}

// Divides n by each table prime up to n as often as it divides, recording
// every prime that did, in increasing order; returns how many.
int divide_by_primes(long long* n, const int* primes, int prime_count, Factor* factors) {
  int found = 0;
  for (int i = 0; i < prime_count && primes[i] <= *n; ++i) {
    int exponent = 0;
    while (*n % primes[i] == 0) {
      *n /= primes[i];
      ++exponent;
    }
    if (exponent > 0) factors[found++] = {primes[i], exponent};
  }
  return found;
}

}  // namespace

bool read_integer(long long* value) {
  int c = std::getchar();
  while (std::isspace(c)) c = std::getchar();
  const bool negative = c == '-';
  if (c == '-' || c == '+') c = std::getchar();
  if (!is_digit(c)) {
    if (c != EOF) std::ungetc(c, stdin);
    return false;
  }
  const unsigned long long limit = negative ? most_negative_magnitude : most_negative_magnitude - 1;
  unsigned long long magnitude = 0;
  if (!read_magnitude(c, limit, &magnitude)) return false;
  // Conversion to a signed type wraps modulo 2^64, so 2^63 becomes the most
  // negative value.
  *value = static_cast<long long>(negative ? 0 - magnitude : magnitude);
  return true;
}

int solve_mandatory() {
  int sieve[sieve_size];
  int primes[prime_capacity];
  const int filled = fill_primes(sieve, primes);
  Factor factors[max_factors];
  for (;;) {
    long long n = 0;
    if (!read_integer(&n) || n < 0) return report_invalid_input();
    if (n == 0) return status::success;
    char number[integer_text_capacity];
    std::snprintf(number, sizeof number, "%lld", n);
    const int found = divide_by_primes(&n, primes, filled, factors);
    char cofactor[integer_text_capacity];
    std::snprintf(cofactor, sizeof cofactor, "%lld", n);
    print_report(number, std::span(factors, static_cast<std::size_t>(found)),
                 n > 1 ? cofactor : nullptr);
    if (output_failed()) return report_write_error();
  }
}

}  // namespace primesplit
