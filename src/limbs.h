// Multi-limb arithmetic for the trial division: numbers of up to 100 digits
// in 32-bit limbs, and their conversions from and to the digit buffer,
// whose digit count they take and give back as values.
// Divisions themselves are rare (a few dozen per number) and stay plain, on
// 32-bit limbs.
#pragma once

#include <algorithm>
#include <cstdint>

namespace primesplit {

// 32-bit limbs for the numbers and for 999983^17 (< 2^352), the largest
// power that the generator's early abort compares with them. The constant
// expressions of trial_division.cpp fail to compile if that does not fit.
constexpr int max_limbs = 11;

// A non-negative integer in 32-bit limbs; size >= 1, and the top limb is
// non-zero unless the value is 0.
struct Limbs {
  std::uint32_t limb[max_limbs];
  int size;
};

constexpr void trim(Limbs& n) {
  while (n.size > 1 && n.limb[n.size - 1] == 0) --n.size;
}

constexpr void multiply_add(Limbs& n, std::uint32_t factor, std::uint32_t addend) {
  std::uint64_t carry = addend;
  for (int i = 0; i < n.size; ++i) {
    carry += std::uint64_t{n.limb[i]} * factor;
    n.limb[i] = static_cast<std::uint32_t>(carry);
    carry >>= 32;
  }
  if (carry != 0) n.limb[n.size++] = static_cast<std::uint32_t>(carry);
}

// Divides in place and returns the remainder. Inlined, so that a constant
// divisor becomes a multiplication.
[[gnu::always_inline]] inline std::uint32_t divide_small(Limbs& n, std::uint32_t divisor) {
  std::uint64_t remainder = 0;
  for (int i = n.size - 1; i >= 0; --i) {
    const std::uint64_t value = remainder << 32 | n.limb[i];
    n.limb[i] = static_cast<std::uint32_t>(value / divisor);
    remainder = value % divisor;
  }
  trim(n);
  return static_cast<std::uint32_t>(remainder);
}

// -1, 0 or 1 as a is below, equal to or above b.
constexpr int compare(const Limbs& a, const Limbs& b) {
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  for (int i = a.size - 1; i >= 0; --i)
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  return 0;
}

// Nine decimal digits at a time, so that converting takes a few limb
// operations per nine digits instead of per digit.
constexpr std::uint32_t billion = 1000000000;

// The number in the digit buffer's first count cells.
inline Limbs from_digits(const int* digits, int count) {
  Limbs n{{0}, 1};
  for (int top = count; top > 0; top -= 9) {
    const int bottom = std::max(top - 9, 0);
    std::uint32_t factor = 1, chunk = 0;
    for (int i = top - 1; i >= bottom; --i) {
      chunk = chunk * 10 + static_cast<std::uint32_t>(digits[i]);
      factor *= 10;
    }
    multiply_add(n, factor, chunk);
  }
  return n;
}

// Writes n into the first `cells` cells, high cells zero, as the plain
// divide leaves them; returns its length without them, the digit count.
[[nodiscard]] inline int to_digits(Limbs n, int* digits, int cells) {
  int length = 0;
  for (int start = 0; start < cells; start += 9) {
    std::uint32_t chunk = divide_small(n, billion);
    for (int i = start; i < std::min(start + 9, cells); ++i) {
      digits[i] = static_cast<int>(chunk % 10);
      chunk /= 10;
      if (digits[i] != 0) length = i + 1;
    }
  }
  return std::max(length, 1);
}

constexpr Limbs power_of(std::uint32_t base, int exponent) {
  Limbs power{{1}, 1};
  for (int i = 0; i < exponent; ++i) multiply_add(power, base, 0);
  return power;
}

// Divides p out of n, which it is known to divide, as often as it divides;
// returns how often.
inline int divide_out(Limbs& n, std::uint32_t p) {
  int exponent = 0;
  Limbs quotient = n;
  while (divide_small(quotient, p) == 0) {
    n = quotient;
    ++exponent;
  }
  return exponent;
}

}  // namespace primesplit
