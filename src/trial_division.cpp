// Fast trial division with the same outcome as trying every j from 2 to
// 999999 on the decimal digits.
//
// 1. Only primes are tried. By the time j is tried, every prime below j has
//    been divided out, so a composite j (whose prime factors are all below
//    it) can no longer divide.
// 2. The number n is held in binary, as 28-bit limbs n = sum L_i 2^(28 i),
//    at most 12 of them since 10^100 < 2^336. Below 2^51, n is one "limb"
//    holding all of n. The vector kernels (vector_kernels.cpp, which proves
//    their arithmetic exact) find the first prime of a block of the divisor
//    table (divisor_table.h) that divides n.
// 3. At the start of each block, if n < p^2 for the next prime p, then n is 1
//    or a prime: below the divisor bound the plain loop would divide it out
//    when j reached n, so it is recorded as the last factor; above, nothing
//    can divide any more. Below 2^32 the scan of a block stops at the last
//    prime p with p^2 <= n, so that the next one makes this check.
// 4. The generator only needs to know whether n is 999983-smooth, and stops
//    as soon as it cannot be (see SmoothBound).
// 5. Below 2^64, n is tested for primality (primality.cpp, a proof there),
//    and a prime n ends the scan as 3 does:
//    - The test is made only between primes, at the top of the loop, where
//      every prime below the next one, p, has been divided out as often as
//      it divides: divide_out finishes each exponent first (else 49 would
//      end as 7 x 7, its rest 7 taken for a prime).
//    - So n has no prime factor below p, a prime n is at least p, and the
//      plain loop finds nothing below n. A prime n below the divisor bound
//      it divides out when j reaches n: the factor n with exponent 1 and
//      the rest 1, recorded by the same code as the stop of 3, so that
//      is_smooth, and with it the generator's instances, see what they saw.
//      A prime above the bound is never divided: it is the rest.
//    - 1 is no prime; it goes on to the stop of 3 as before.
//    - As always, the rest is written back to the digits only if something
//      divided: a prime typed with leading zeros keeps them (0001000003
//      gives 1 x 0001000003), written from the digits, not from n.
//    When to test changes only the time, never the outcome. The test is
//    made at most once for each value of n, from the second block on (a
//    number that reaches it has no factor below 3673, and is a prime often
//    enough to pay for it), and only where the scan it may cut short is
//    long or would build more of the table (worth_testing). It runs before
//    the block is built, so that a short number whose rest is a prime
//    never makes the table grow.
// Divisions themselves are rare and stay plain, on 32-bit limbs (limbs.h).
#include "trial_division.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "digits.h"
#include "divisor_table.h"
#include "limbs.h"
#include "primality.h"
#include "primes.h"
#include "vector_kernels.h"

namespace primesplit {
namespace {

// The least j with 999983^j >= 10^100: every number of the buffer is at most
// 999983^j for some j up to it (see SmoothBound). Checked below.
constexpr int max_smooth_exponent = 17;

static_assert(compare(power_of(largest_prime, max_smooth_exponent - 1),
                      power_of(10, digit_capacity)) < 0);
static_assert(compare(power_of(largest_prime, max_smooth_exponent), power_of(10, digit_capacity)) >=
              0);

// Tests turn it off, to compare with the scan without it.
bool prime_rest_stop = true;

// The primality test of 5 is made from this prime index on, where the scan
// it may save is at least this many primes or would build more of the
// table. The test of a prime takes about as long as the scan of 7000, that
// of a composite 2000, so it pays where one rest in three is a prime.
constexpr int prime_test_start = block_size;
constexpr double least_saved_scan = 16384;

bool below_square(const Limbs& n, std::uint64_t p) {
  if (n.size > 2) return false;
  const std::uint64_t high = n.size == 2 ? std::uint64_t{n.limb[1]} << 32 : 0;
  return (high | n.limb[0]) < p * p;
}

// Where the scan of a block can stop: after the last prime p with p^2 <= n,
// for n below 2^32, since the next prime then finds n below its square
// (see 3); the end of the block for larger n, which rarely stop within one.
int scan_end(const Block& block, const Limbs& n, int end) {
  if (n.size > 1) return end;
  auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n.limb[0])));
  while (root * root > n.limb[0]) --root;
  while ((root + 1) * (root + 1) <= n.limb[0]) ++root;
  return static_cast<int>(
      std::upper_bound(block.prime, block.prime + end,
                       static_cast<std::int32_t>(std::min<std::uint64_t>(root, largest_prime))) -
      block.prime);
}

// Below 2^51, n itself is the sum S of the kernels (vector_kernels.cpp),
// and needs no rows at all.
ScanLimbs to_scan_limbs(const Limbs& n) {
  if (n.size <= 2) {
    const std::uint64_t value = std::uint64_t{n.size == 2 ? n.limb[1] : 0} << 32 | n.limb[0];
    if (value < std::uint64_t{1} << 51) return ScanLimbs{{static_cast<double>(value)}, 1};
  }
  ScanLimbs scan{{0}, 0};
  const int bits = 32 * (n.size - 1) + static_cast<int>(std::bit_width(n.limb[n.size - 1]));
  for (int start = 0; start < bits; start += scan_bits) {
    std::uint64_t window = n.limb[start / 32] >> start % 32;
    if (start / 32 + 1 < n.size)
      window |= std::uint64_t{n.limb[start / 32 + 1]} << (32 - start % 32);
    scan.limb[scan.size++] = static_cast<double>(window & ((1u << scan_bits) - 1));
  }
  return scan;
}

// The generator's early abort, for n once every prime below p has been
// divided out:
// 1. Every prime factor of n is at least p.
// 2. If n is 999983-smooth, it is a product of some number m of primes in
//    [p, 999983] (by 1), so p^m <= n <= 999983^m.
// 3. Let j be the least exponent with n <= 999983^j. By 2, 999983^m >= n,
//    so m >= j.
// 4. By 2 and 3, p^j <= p^m <= n.
// 5. So p^j > n proves that n has a prime factor above 999983, and the
//    candidate can be rejected. (This is the bound n > 999983^floor(log n /
//    log p): j exceeds that floor exactly when p^j > n.)
// 6. Both comparisons are exact, on integers in 32-bit limbs; a
//    floating-point estimate of the logarithms only decides when the exact
//    test of 5 is worth its cost, so its rounding can delay an abort but
//    never cause a wrong one.
struct SmoothBound {
  int exponent;  // j of 3, for the current n
  // Primes below it have p^j < n for sure (an estimate of n^(1/j), made a
  // little smaller); recomputed whenever n has changed.
  double threshold;
  bool stale;
  bool hopeless;  // 5 has shown that n is not 999983-smooth
};

// 999983^j for j = 0 to max_smooth_exponent, the bounds of 3.
constexpr auto largest_prime_powers = [] {
  std::array<Limbs, max_smooth_exponent + 1> powers{};
  for (int j = 0; j <= max_smooth_exponent; ++j)
    powers[static_cast<std::size_t>(j)] = power_of(largest_prime, j);
  return powers;
}();

// Every n below 10^100 is at most 999983^max_smooth_exponent.
constexpr SmoothBound start_bound() { return {max_smooth_exponent, 0, true, false}; }

// log2 of n to within far less than 2^-20: its top 96 bits and their place.
double estimated_log2(const Limbs& n) {
  double top = 0;
  for (int i = n.size - 1; i >= 0 && i >= n.size - 3; --i) top = top * 4294967296.0 + n.limb[i];
  return std::log2(top) + 32.0 * std::max(n.size - 3, 0);
}

// Keeps bound.exponent least as n shrinks, then tells whether p^j > n.
bool exceeds_smooth_bound(SmoothBound& bound, const Limbs& n, std::uint32_t p) {
  if (bound.stale) {
    while (bound.exponent > 0 &&
           compare(n, largest_prime_powers[static_cast<std::size_t>(bound.exponent - 1)]) <= 0)
      --bound.exponent;
    bound.threshold = bound.exponent == 0
                          ? 0
                          : std::exp2(estimated_log2(n) / bound.exponent) * (1 - 1.0 / (1 << 20));
    bound.stale = false;
  }
  if (static_cast<double>(p) < bound.threshold) return false;
  return compare(power_of(p, bound.exponent), n) > 0;
}

// n is 1 or a prime, and every prime below it has been divided out (3 and
// 5): the plain loop divides a prime below the bound out when it reaches
// it. Returns how many factors there are then.
int finish_at_prime_rest(Limbs& n, Factor* factors, int found) {
  if (n.size == 1 && n.limb[0] > 1 && n.limb[0] < divisor_bound) {
    factors[found++] = {static_cast<int>(n.limb[0]), 1};
    n.limb[0] = 1;
  }
  return found;
}

std::uint64_t value_of(const Limbs& n) {
  return (n.size == 2 ? std::uint64_t{n.limb[1]} << 32 : 0) | n.limb[0];
}

// Whether the test of 5 is worth making for n below 2^64 at prime index k:
// the scan would go on up to the square root of n, or to the end of the
// table, and the primes up to x are about x / (ln x - 1). Only an estimate
// of the cost: either answer gives the same outcome.
bool worth_testing(const Limbs& n, int k) {
  const double root =
      std::min(std::sqrt(static_cast<double>(value_of(n))), static_cast<double>(largest_prime));
  const double scan_end = root / (std::log(root) - 1);
  return scan_end - k >= least_saved_scan || scan_end >= divisor_table.blocks_unpacked * block_size;
}

// Whether n below 2^64 ends the scan at prime index k (5). Out of line, so
// that the scan's own loop keeps its registers.
[[gnu::noinline]] bool ends_at_proven_prime(const Limbs& n, int k) {
  return worth_testing(n, k) && is_prime_64(value_of(n));
}

// Divides every table prime out of n as the plain loop would, recording
// each; returns how many. With a bound, stops as soon as the bound shows
// that n is not 999983-smooth, and marks it hopeless.
int divide_table_primes(Limbs& n, Factor* factors, SmoothBound* bound) {
  ScanLimbs scan = to_scan_limbs(n);
  int found = 0;
  bool rest_tested = false;  // n as it is now has been through the test of 5
  for (int k = 0; k < prime_count;) {
    if (k >= prime_test_start && !rest_tested && n.size <= 2 && prime_rest_stop) {
      rest_tested = true;
      if (ends_at_proven_prime(n, k)) {
        found = finish_at_prime_rest(n, factors, found);
        break;
      }
    }
    const int block_start = k / block_size * block_size;
    const Block block = prepare_block(k / block_size, scan.size);
    const auto p = static_cast<std::uint32_t>(block.prime[k - block_start]);
    if (below_square(n, p)) {
      found = finish_at_prime_rest(n, factors, found);
      break;
    }
    if (bound != nullptr && exceeds_smooth_bound(*bound, n, p)) {
      bound->hopeless = true;
      break;
    }
    const int end = scan_end(block, n, std::min(block_size, prime_count - block_start));
    const int hit = kernels().find[scan.size](scan, block, k - block_start, end);
    k = block_start + hit;
    if (hit == end) continue;
    factors[found++] = {block.prime[hit],
                        divide_out(n, static_cast<std::uint32_t>(block.prime[hit]))};
    scan = to_scan_limbs(n);
    rest_tested = false;
    if (bound != nullptr) bound->stale = true;
    ++k;
  }
  return found;
}

}  // namespace

int trial_divide(int* digits, Factor* factors) {
  Limbs n = from_digits(digits, digit_count);
  const int found = divide_table_primes(n, factors, nullptr);
  // Nothing divided: the plain loop never touches the typed digits.
  if (found > 0) digit_count = to_digits(n, digits, digit_count);
  return found;
}

void use_portable_path() { chosen_kernels = portable_path_kernels(); }

void use_fastest_path() { chosen_kernels = choose_kernels(); }

void use_prime_rest_stop(bool on) { prime_rest_stop = on; }

bool is_smooth(const int* digits) {
  Limbs n = from_digits(digits, digit_count);
  SmoothBound bound = start_bound();
  Factor factors[max_factors];
  divide_table_primes(n, factors, &bound);
  // What is left is 1 or has only prime factors above 999983.
  return !bound.hopeless && n.size == 1 && n.limb[0] <= 1;
}

}  // namespace primesplit
