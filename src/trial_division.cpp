// Fast trial division with the same outcome as trying every j from 2 to
// 999999 on the decimal digits.
//
// 1. Only primes are tried. By the time j is tried, every prime below j has
//    been divided out, so a composite j (whose prime factors are all below
//    it) can no longer divide.
// 2. The number n is held in binary, as 28-bit limbs n = sum L_i 2^(28 i),
//    at most 12 of them since 10^100 < 2^336.
// 3. A remainder needs no integer division. With c_i = 2^(28 i) mod p
//    precomputed, S = sum L_i c_i is congruent to n mod p. Each term is
//    below 2^28 * 2^20 = 2^48 and S < 12 * 2^48 < 2^52, so S, like every
//    partial sum, is an integer that a double holds exactly.
// 4. p | S is decided in doubles too: q = S * (1/p) rounded to the nearest
//    integer, r = S - q p, and p | S exactly when r == 0. Both directions:
//    - r == 0 means S == q p with q an integer, so p | S, whatever q the
//      rounding gave: q p is an integer below S + p < 2^53, so the double
//      product and the difference are exact, and no rounding can make a
//      non-zero r look like 0.
//    - If p | S, then S/p is an integer, and the estimate S * fl(1/p) is
//      within S/p * 2^-52 < 1/2 of it (S/p < 2^52 / 2 since p >= 2, and fl(1/p)
//      and the product each err by at most half an ulp), so rounding to the
//      nearest integer gives exactly q = S/p, and r = 0.
//    With fused multiply-adds (the AVX2 copy is compiled with FMA, and the
//    compiler may contract q p subtracted from S into one), r = S - q p is
//    computed from the exact product, rounded once: still exact, since the
//    true value is an integer of magnitude below 2^53. And the estimate
//    S * fl(1/p) + 1.5 * 2^52 fused into one rounding only removes an
//    intermediate rounding, which keeps it within 1/2 of S/p.
//    Doubles vectorise on every target, and the c_i (below 2^20) are stored
//    as floats, which hold them exactly in half the memory.
// 5. The sums S are computed for a group of 16 primes at once, limb by limb,
//    in vector registers: their multiply-adds are independent, so the
//    vector unit overlaps them instead of waiting for each one's result.
// 6. At the start of each block, if n < p^2 for the next prime p, then n is 1
//    or a prime: below the divisor bound the plain loop would divide it out
//    when j reached n, so it is recorded as the last factor; above, nothing
//    can divide any more.
// Divisions themselves are rare (a few dozen per number) and stay plain, on
// 32-bit limbs.
#include "trial_division.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "digits.h"
#include "primes.h"

namespace primesplit {
namespace {

constexpr int max_limbs = 11;       // 32-bit limbs: 10^100 < 2^352
constexpr int max_scan_limbs = 12;  // 28-bit limbs: 10^100 < 2^336
constexpr int scan_bits = 28;
constexpr int block_size = 256;  // primes between two checks of n < p^2
constexpr int group_size = 16;
// A group that starts near the end reads past it; its extra results are
// ignored.
constexpr int padded_count = prime_count + group_size;

struct DivisorTable {
  std::int32_t prime[std::max(prime_capacity, padded_count)];
  double reciprocal[padded_count];
  // power[i - 1][k] = 2^(28 i) mod prime[k] for i = 1 to 11 (limb 0 has
  // weight 1). Limb-major, so that a short number reads few rows.
  float power[max_scan_limbs - 1][padded_count];
};

DivisorTable table;

// x mod prime[k] for x < 2^41 without a hardware division, which would
// cost most of the time of building the table: x is exact as a double, and
// the quotient estimated with the reciprocal is off by at most one.
std::int64_t reduce(std::int64_t x, int k) {
  const std::int64_t p = table.prime[k];
  const std::int64_t r =
      x - static_cast<std::int64_t>(static_cast<double>(x) * table.reciprocal[k]) * p;
  return r < 0 ? r + p : r >= p ? r - p : r;
}

void build_table() {
  // The sieve is needed only here; on the heap, it is gone before the rest
  // of the table is filled, which keeps the peak memory low.
  const int filled = fill_primes(allocate_ints(sieve_size).get(), table.prime);
  for (int k = filled; k < padded_count; ++k) table.prime[k] = table.prime[filled - 1];
  for (int k = 0; k < padded_count; ++k) {
    table.reciprocal[k] = 1.0 / table.prime[k];
    const std::int64_t base = reduce(std::int64_t{1} << scan_bits, k);
    std::int64_t power = 1;
    for (int i = 0; i < max_scan_limbs - 1; ++i) {
      power = reduce(power * base, k);
      table.power[i][k] = static_cast<float>(power);
    }
  }
}

void ensure_table() {
  static const bool built = (build_table(), true);
  (void)built;
}

// A non-negative integer in 32-bit limbs; size >= 1, and the top limb is
// non-zero unless the value is 0.
struct Limbs {
  std::uint32_t limb[max_limbs];
  int size;
};

void trim(Limbs& n) {
  while (n.size > 1 && n.limb[n.size - 1] == 0) --n.size;
}

void multiply_add(Limbs& n, std::uint32_t factor, std::uint32_t addend) {
  std::uint64_t carry = addend;
  for (int i = 0; i < n.size; ++i) {
    carry += std::uint64_t{n.limb[i]} * factor;
    n.limb[i] = static_cast<std::uint32_t>(carry);
    carry >>= 32;
  }
  if (carry != 0) n.limb[n.size++] = static_cast<std::uint32_t>(carry);
}

// Divides in place and returns the remainder.
std::uint32_t divide_small(Limbs& n, std::uint32_t divisor) {
  std::uint64_t remainder = 0;
  for (int i = n.size - 1; i >= 0; --i) {
    const std::uint64_t value = remainder << 32 | n.limb[i];
    n.limb[i] = static_cast<std::uint32_t>(value / divisor);
    remainder = value % divisor;
  }
  trim(n);
  return static_cast<std::uint32_t>(remainder);
}

Limbs from_digits(const int* digits) {
  Limbs n{{0}, 1};
  for (int i = digit_count - 1; i >= 0; --i)
    multiply_add(n, 10, static_cast<std::uint32_t>(digits[i]));
  return n;
}

// Writes n into the first `cells` cells, high cells zero, as the plain
// divide leaves them, and sets digit_count to its length without zeros.
void to_digits(Limbs n, int* digits, int cells) {
  int length = 0;
  for (int i = 0; i < cells; ++i) {
    digits[i] = static_cast<int>(divide_small(n, 10));
    if (digits[i] != 0) length = i + 1;
  }
  digit_count = std::max(length, 1);
}

bool below_square(const Limbs& n, std::uint64_t p) {
  if (n.size > 2) return false;
  const std::uint64_t high = n.size == 2 ? std::uint64_t{n.limb[1]} << 32 : 0;
  return (high | n.limb[0]) < p * p;
}

// n regrouped into 28-bit limbs, as doubles for the scan.
struct ScanLimbs {
  double limb[max_scan_limbs];
  int size;
};

ScanLimbs to_scan_limbs(const Limbs& n) {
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

// Vectors of doubles, two lanes (SSE2, NEON) or four (AVX); GCC and Clang
// map them onto the target's vector unit. They never cross a public
// interface, so GCC's note that their calling convention depends on AVX
// does not apply. The helpers below take and give vectors by reference:
// GCC notes vector values at the end of the file, past any pragma.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
using Doubles2 = double __attribute__((vector_size(16)));
using Doubles4 = double __attribute__((vector_size(32)));

template <class Vector>
constexpr int lanes_of = sizeof(Vector) / sizeof(double);

// Consecutive table entries as doubles. Written element by element, which
// both compilers turn into one vector load and conversion.
template <class Vector, class Element>
[[gnu::always_inline]] inline void load_lanes(const Element* source, Vector& lanes) {
  if constexpr (lanes_of<Vector> == 2) {
    lanes = Vector{static_cast<double>(source[0]), static_cast<double>(source[1])};
  } else {
    lanes = Vector{static_cast<double>(source[0]), static_cast<double>(source[1]),
                   static_cast<double>(source[2]), static_cast<double>(source[3])};
  }
}

// Replaces sum by sum - q p for the nearest integer q to sum / p: zero
// exactly when p | sum.
template <class Vector>
[[gnu::always_inline]] inline void reduce_to_remainder(Vector& sum, int k) {
  // Adding and removing 1.5 * 2^52 rounds a value below 2^51 to an integer.
  const Vector round_constant = Vector{} + 6755399441055744.0;
  Vector reciprocal;
  Vector prime;
  load_lanes(table.reciprocal + k, reciprocal);
  load_lanes(table.prime + k, prime);
  const Vector quotient = (sum * reciprocal + round_constant) - round_constant;
  sum -= quotient * prime;
}

template <class Vector>
[[gnu::always_inline]] inline bool any_zero(const Vector& values) {
  const auto zero = values == 0;
  bool any = false;
  for (int t = 0; t < lanes_of<Vector>; ++t) any |= zero[t] != 0;
  return any;
}

// The first k in [begin, end) whose prime divides n, or end. A group of
// primes at a time, their sums kept in registers across all the limbs.
template <class Vector>
[[gnu::always_inline]] inline int find_divisor(const ScanLimbs& n, int begin, int end) {
  constexpr int lanes = lanes_of<Vector>;
  constexpr int vectors = group_size / lanes;
  for (int group = begin; group < end; group += group_size) {
    Vector sum[static_cast<std::size_t>(vectors)];
    for (Vector& s : sum) s = Vector{} + n.limb[0];
    for (int i = 1; i < n.size; ++i) {
      const double limb = n.limb[i];
      const float* power = table.power[i - 1] + group;
      for (int v = 0; v < vectors; ++v) {
        Vector weight;
        load_lanes(power + v * lanes, weight);
        sum[v] += limb * weight;
      }
    }
    bool any = false;
    for (int v = 0; v < vectors; ++v) {
      reduce_to_remainder(sum[v], group + v * lanes);
      any |= any_zero(sum[v]);
    }
    if (!any) continue;
    for (int t = 0; t < group_size && group + t < end; ++t)
      if (sum[t / lanes][t % lanes] == 0) return group + t;
  }
  return end;
}

int find_divisor_portable(const ScanLimbs& n, int begin, int end) {
  return find_divisor<Doubles2>(n, begin, end);
}

// The same code for x86-64 processors with AVX2 and FMA (nearly all made
// since 2013), chosen at run time so that the program still runs on the
// others: four lanes per instruction instead of two.
#if defined(__x86_64__) && defined(__linux__)
[[gnu::target("avx2,fma")]] int find_divisor_avx2(const ScanLimbs& n, int begin, int end) {
  return find_divisor<Doubles4>(n, begin, end);
}

int (*choose_find_divisor())(const ScanLimbs&, int, int) {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return find_divisor_avx2;
  return find_divisor_portable;
}
#else
int (*choose_find_divisor())(const ScanLimbs&, int, int) { return find_divisor_portable; }
#endif

#pragma GCC diagnostic pop

int first_divisor(const ScanLimbs& n, int begin, int end) {
  static int (*const chosen)(const ScanLimbs&, int, int) = choose_find_divisor();
  return chosen(n, begin, end);
}

// Divides p out of n, which it is known to divide, as often as it divides;
// returns how often.
int divide_out(Limbs& n, std::uint32_t p) {
  int exponent = 0;
  Limbs quotient = n;
  while (divide_small(quotient, p) == 0) {
    n = quotient;
    ++exponent;
  }
  return exponent;
}

}  // namespace

int trial_divide(int* digits, Factor* factors) {
  ensure_table();
  Limbs n = from_digits(digits);
  ScanLimbs scan = to_scan_limbs(n);
  int found = 0;
  for (int k = 0; k < prime_count;) {
    if (below_square(n, static_cast<std::uint64_t>(table.prime[k]))) {
      if (n.size == 1 && n.limb[0] > 1 && n.limb[0] < divisor_bound) {
        factors[found++] = {static_cast<int>(n.limb[0]), 1};
        n.limb[0] = 1;
      }
      break;
    }
    const int end = std::min(k + block_size, prime_count);
    k = first_divisor(scan, k, end);
    if (k == end) continue;
    const int p = table.prime[k];
    factors[found++] = {p, divide_out(n, static_cast<std::uint32_t>(p))};
    scan = to_scan_limbs(n);
    ++k;
  }
  // Nothing divided: the plain loop never touches the typed digits.
  if (found > 0) to_digits(n, digits, digit_count);
  return found;
}

}  // namespace primesplit
