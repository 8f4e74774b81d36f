// A deterministic Miller-Rabin test below 2^64.
//
// 1. Write n - 1 = d 2^s with d odd. An odd prime n passes the strong test
//    to every base a that it does not divide: a^d = 1, or a^(d 2^r) = -1
//    for some r < s (mod n), since a^(n - 1) = 1 (Fermat) and the square
//    roots of 1 modulo a prime are 1 and -1 alone. The test to base a
//    depends only on a mod n.
// 2. A composite n that passes it is a strong pseudoprime to base a. The
//    least composite that is a strong pseudoprime to each of the first
//    twelve primes, 2 to 37, is 318665857834031151167461 > 2^64 (Sorenson
//    and Webster, 2015; OEIS A014233). So below 2^64 a number that passes
//    all twelve is a prime.
// 3. A base is skipped only when n divides it. The bases are primes, so n
//    is then the base itself and a prime: a composite is always tried with
//    all twelve. 0, 1 and the even numbers are decided before: 1 is no
//    prime, 2 the only even one.
// 4. The arithmetic is Montgomery's, on residues x R mod n with R = 2^64,
//    exact in 64-bit words and their 128-bit products. For odd n, q = t
//    n^-1 mod R makes t - q n a multiple of R: their low words are equal,
//    so (t - q n) / R is the difference of their high words. With
//    t < n R and q n < R n both high words are below n, the difference
//    lies in (-n, n), and adding n when it is negative gives t R^-1 mod n
//    in [0, n). Products of residues below n are below n R, as needed.
//    Every residue lies in [0, n), so 1 and -1 each have one form, R mod n
//    and n - (R mod n), and the comparisons below are exact.
#include "primality.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace primesplit {
namespace {

__extension__ typedef unsigned __int128 Wide;

struct Modulus {
  std::uint64_t n;          // odd, at least 3
  std::uint64_t inverse;    // n inverse mod 2^64
  std::uint64_t one;        // 1 in Montgomery form, 2^64 mod n
  std::uint64_t minus_one;  // -1 in Montgomery form
  std::uint64_t square;     // 2^128 mod n: multiplied by it, a number takes Montgomery form
};

// t R^-1 mod n, for t < n R (see 4).
std::uint64_t reduce(const Modulus& m, Wide t) {
  const std::uint64_t q = static_cast<std::uint64_t>(t) * m.inverse;
  const auto high = static_cast<std::uint64_t>(t >> 64);
  const auto subtracted = static_cast<std::uint64_t>(Wide{q} * m.n >> 64);
  return high >= subtracted ? high - subtracted : high - subtracted + m.n;
}

std::uint64_t multiply(const Modulus& m, std::uint64_t a, std::uint64_t b) {
  return reduce(m, Wide{a} * b);
}

Modulus modulus_of(std::uint64_t n) {
  // Newton's step x (2 - n x) doubles the bits of n x that are right; n n = 1
  // mod 8 for odd n, so 3 bits are right to begin with, and 96 after five.
  std::uint64_t inverse = n;
  for (int step = 0; step < 5; ++step) inverse *= 2 - n * inverse;
  const std::uint64_t one = (0 - n) % n;
  return {n, inverse, one, n - one, static_cast<std::uint64_t>(Wide{one} * one % n)};
}

// 2x mod n for x < n, so 2xR mod n in Montgomery form: the sum, less n
// where it reaches n or wraps past 2^64 (then 2x > n, and 2x - n < n).
std::uint64_t doubled(const Modulus& m, std::uint64_t x) {
  const std::uint64_t sum = x + x;
  return sum < x || sum >= m.n ? sum - m.n : sum;
}

// Whether each x[i] = a^d passes the strong test (see 1): it is 1 or -1,
// or one of its next s - 1 squares is -1; passed[i] already set for a base
// that is skipped.
template <std::size_t count>
bool all_pass(const Modulus& m, std::uint64_t (&x)[count], bool (&passed)[count], int s) {
  for (std::size_t i = 0; i < count; ++i)
    passed[i] = passed[i] || x[i] == m.one || x[i] == m.minus_one;
  for (int r = 1; r < s; ++r) {
    for (std::size_t i = 0; i < count; ++i) {
      x[i] = multiply(m, x[i], x[i]);
      passed[i] = passed[i] || x[i] == m.minus_one;
    }
  }
  for (std::size_t i = 0; i < count; ++i)
    if (!passed[i]) return false;
  return true;
}

// Base 2 alone: 2^d by squaring and doubling, an addition where the other
// bases need a product. n is odd, so it never divides 2.
bool passes_base_2(const Modulus& m) {
  const int s = std::countr_zero(m.n - 1);
  const std::uint64_t d = (m.n - 1) >> s;
  std::uint64_t x[1] = {doubled(m, m.one)};  // the top bit of d
  for (int bit = static_cast<int>(std::bit_width(d)) - 2; bit >= 0; --bit) {
    x[0] = multiply(m, x[0], x[0]);
    if ((d >> bit & 1) != 0) x[0] = doubled(m, x[0]);
  }
  bool passed[1] = {false};
  return all_pass(m, x, passed, s);
}

// The other bases, their powers side by side: their products do not wait
// for each other, so the processor overlaps them.
template <std::size_t count>
bool passes_strong_test(const Modulus& m, const std::uint64_t (&bases)[count]) {
  const int s = std::countr_zero(m.n - 1);
  const std::uint64_t d = (m.n - 1) >> s;
  std::uint64_t base[count], x[count];
  bool passed[count];
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t a = bases[i] % m.n;
    passed[i] = a == 0;  // n is the base, a prime (see 3)
    base[i] = multiply(m, a, m.square);
    x[i] = base[i];  // the top bit of d
  }
  for (int bit = static_cast<int>(std::bit_width(d)) - 2; bit >= 0; --bit) {
    for (std::size_t i = 0; i < count; ++i) x[i] = multiply(m, x[i], x[i]);
    if ((d >> bit & 1) != 0)
      for (std::size_t i = 0; i < count; ++i) x[i] = multiply(m, x[i], base[i]);
  }
  return all_pass(m, x, passed, s);
}

}  // namespace

bool is_prime_64(std::uint64_t n) {
  if (n < 2) return false;
  if (n % 2 == 0) return n == 2;
  // Base 2 alone first: nearly every composite fails it.
  constexpr std::uint64_t other_bases[] = {3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
  const Modulus m = modulus_of(n);
  return passes_base_2(m) && passes_strong_test(m, other_bases);
}

}  // namespace primesplit
