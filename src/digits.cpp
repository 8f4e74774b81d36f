#include "digits.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace primesplit {

int digit_count = 0;

void* (*allocate_memory)(std::size_t size) = std::malloc;

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Digits arrive most significant first; the buffer wants units in cell 0.
void reverse_digits(int* digits) { std::reverse(digits, digits + digit_count); }

}  // namespace

int report_invalid_input() {
  std::fputs("Error: Chybny vstup!\n", stderr);
  return 100;
}

int read(int* digits) {
  digit_count = 0;
  int c = std::getchar();
  for (; is_digit(c); c = std::getchar()) {
    // A digit past the buffer makes the line invalid; stop before storing it.
    if (digit_count == digit_capacity) return report_invalid_input();
    digits[digit_count++] = c - '0';
  }
  if (c != '\n' || digit_count == 0) return report_invalid_input();
  reverse_digits(digits);
  return 0;
}

int parse(const char* text, int* digits) {
  digit_count = 0;
  int count = 0;
  for (; is_digit(text[count]); ++count) {
    if (count == digit_capacity) return 100;
    digits[count] = text[count] - '0';
  }
  if (count == 0) return 100;
  digit_count = count;
  reverse_digits(digits);
  return 0;
}

// One write of the whole number: a printf per digit took a tenth of the
// solver's time on 100-digit numbers.
void write(const int* digits) {
  char text[digit_capacity];
  for (int i = 0; i < digit_count; ++i)
    text[i] = static_cast<char>('0' + digits[digit_count - 1 - i]);
  std::fwrite(text, 1, static_cast<std::size_t>(digit_count), stdout);
}

int modulo(const int* digits, int divisor) {
  int remainder = 0;
  for (int i = digit_count - 1; i >= 0; --i) remainder = (remainder * 10 + digits[i]) % divisor;
  return remainder;
}

void divide(int* digits, int divisor) {
  if (digit_count <= 0) {
    digit_count = 1;
    return;
  }
  int carry = 0;
  int highest_nonzero = 0;
  for (int i = digit_count - 1; i >= 0; --i) {
    const int value = carry * 10 + digits[i];
    digits[i] = value / divisor;
    carry = value % divisor;
    if (digits[i] != 0 && highest_nonzero == 0) highest_nonzero = i;
  }
  digit_count = highest_nonzero + 1;
}

int zero(const int* digits) {
  for (int i = 0; i < digit_count; ++i)
    if (digits[i] != 0) return 0;
  return 1;
}

int test_max(const int* digits) {
  if (digit_count > 7) return 102;
  int value = 0;
  for (int i = digit_count - 1; i >= 0; --i) value = value * 10 + digits[i];
  return value > 1000000 ? 103 : 0;
}

void FreeDigits::operator()(int* digits) const { std::free(digits); }

DigitBuffer allocate_digits() {
  void* memory = allocate_memory(digit_capacity * sizeof(int));
  if (memory == nullptr) {
    std::fputs("ERROR: Cannot allocate malloc() memory!\n", stderr);
    std::exit(255);
  }
  return DigitBuffer(static_cast<int*>(memory));
}

}  // namespace primesplit
