#include "digits.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "primes.h"
#include "status.h"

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
  return status::invalid_input;
}

bool output_failed() { return std::ferror(stdout) != 0; }

// errno still holds the reason: stdout's failed write is the last thing
// that set it. A retry of the flush refreshes it if it can.
int report_write_error() {
  int reason = errno;
  if (std::fflush(stdout) != 0) reason = errno;
  if (reason == 0) reason = EIO;
  // Piece by piece: printf to the unbuffered standard error formats on an
  // 8 KB buffer on the stack, more than a small stack has.
  std::fputs("Error: Cannot write to standard output: ", stderr);
  std::fputs(std::strerror(reason), stderr);
  std::fputs("\n", stderr);
  return status::write_failed;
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
  return status::success;
}

int parse(const char* text, int* digits) {
  digit_count = 0;
  int count = 0;
  for (; is_digit(text[count]); ++count) {
    if (count == digit_capacity) return status::invalid_input;
    digits[count] = text[count] - '0';
  }
  if (count == 0) return status::invalid_input;
  digit_count = count;
  reverse_digits(digits);
  return status::success;
}

void to_text(const int* digits, char* text) {
  int length = 0;
  for (int i = digit_count - 1; i >= 0; --i) text[length++] = static_cast<char>('0' + digits[i]);
  text[length] = '\0';
}

void write(const int* digits) {
  char text[text_capacity];
  to_text(digits, text);
  std::fputs(text, stdout);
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
  if (digit_count > bound_digits) return status::cofactor_too_long;
  int value = 0;
  for (int i = digit_count - 1; i >= 0; --i) value = value * 10 + digits[i];
  return value > divisor_bound ? status::cofactor_too_large : status::success;
}

void FreeMemory::operator()(int* cells) const { std::free(cells); }

int report_allocation_failure() {
  std::fputs("ERROR: Cannot allocate malloc() memory!\n", stderr);
  return status::allocation_failed;
}

HeapInts allocate_ints(std::size_t count) {
  void* memory = allocate_memory(count * sizeof(int));
  if (memory == nullptr) std::exit(report_allocation_failure());
  return HeapInts(static_cast<int*>(memory));
}

DigitBuffer allocate_digits() { return allocate_ints(digit_capacity); }

}  // namespace primesplit
