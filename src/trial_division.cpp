// Fast trial division with the same outcome as trying every j from 2 to
// 999999 on the decimal digits. Doubles are IEEE binary64 rounded to
// nearest, as on every target built (SSE2 or AVX, NEON, WebAssembly).
//
// 1. Only primes are tried. By the time j is tried, every prime below j has
//    been divided out, so a composite j (whose prime factors are all below
//    it) can no longer divide.
// 2. The number n is held in binary, as 28-bit limbs n = sum L_i 2^(28 i),
//    at most 12 of them since 10^100 < 2^336. Below 2^51, n is one "limb"
//    holding all of n.
// 3. A remainder needs no integer division. With c_i congruent to 2^(28 i)
//    mod p and |c_i| <= (p + 1) / 2 < 2^19 (balanced residues, see 7), a
//    sum S = L_0 + sum L_i c_i over up to six limbs is congruent to their
//    part of n mod p, each term has magnitude below 2^28 2^19 = 2^47, and
//    |S| < 2^28 + 5 2^47 < 2^50. A number of seven to twelve limbs is two
//    such chunks, n = H 2^168 + L: S_H is reduced as in 4 to r_H, |r_H| <=
//    (p + 1) / 2, and S = r_H c_6 + S_L has |S| < 2^38 + 2^50 < 2^51. So
//    every partial sum is an integer that a double holds exactly, and the
//    table needs only six rows of powers, 1.9 MB.
// 4. p | S is decided in doubles too: y = S (1/p), q = y rounded to the
//    nearest integer, r = S - q p. If S = k p, then |k| < 2^50, the stored
//    1/p and the product are each within a relative 2^-53, so |y - k| <=
//    |k| 2^-51.9 < 1/2 and q = k, r = 0. If p does not divide S, no integer
//    q gives r = 0, and r is exact (|q p| <= |S| + p < 2^52). The rounding
//    adds and removes 1.5 2^52: for |y| < 2^51 the sum lies where doubles
//    are 1 apart, so it rounds y to an integer, and the subtraction is
//    exact. If the compiler fuses the multiply with the add, the sum rounds
//    S/p directly, nearer still; fused sums of exact integers stay exact.
//    The c_i are stored as floats, which hold them exactly in half the
//    memory of doubles.
// 5. The sums S are computed for a group of 16 primes at once, limb by limb,
//    in vector registers: their multiply-adds are independent, so the
//    vector unit overlaps them instead of waiting for each one's result.
//    There is one kernel per limb count, unrolled for it; the two chunks of
//    a long number share each power row that is loaded. One product of the
//    16 remainders (integers below 2^20, so it is zero exactly when one of
//    them is) tells whether the group holds a divisor.
// 6. At the start of each block, if n < p^2 for the next prime p, then n is 1
//    or a prime: below the divisor bound the plain loop would divide it out
//    when j reached n, so it is recorded as the last factor; above, nothing
//    can divide any more.
// 7. The table is built in well under a millisecond, so that a process that
//    needs it barely notices. The primes come from a bit sieve of the odd
//    numbers (62.5 KB on the stack). The powers are computed 16 primes at a
//    time in vector registers, each row only when a number first needs it:
//    c_1 = 2^28 reduced mod p, c_{i+1} = c_i c_1 reduced mod p, where
//    reducing an integer x with |x| < 2^39 is x - q p as in 4; q is within
//    1/2 + |x| 2^-51.9 / p of x / p, so the integer result has magnitude at
//    most p / 2 + 2^-12, that is at most (p + 1) / 2. On Linux the table
//    fills two huge pages, so that its first touch costs two page faults
//    instead of a thousand.
// 8. The generator only needs to know whether n is 999983-smooth, and stops
//    as soon as it cannot be (see SmoothBound).
// Divisions themselves are rare (a few dozen per number) and stay plain, on
// 32-bit limbs.
#include "trial_division.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "digits.h"
#include "primes.h"

namespace primesplit {
namespace {

constexpr int max_limbs = 11;       // 32-bit limbs: 10^100 < 999983^17 < 2^352
constexpr int max_scan_limbs = 12;  // 28-bit limbs: 10^100 < 2^336
constexpr int scan_bits = 28;
// Limbs per chunk (see 5), and the power rows that chunks of that size read.
constexpr int chunk_limbs = 6;
constexpr int power_rows = max_scan_limbs <= chunk_limbs ? max_scan_limbs - 1 : chunk_limbs;
constexpr int block_size = 512;  // primes between two checks of n < p^2
constexpr int group_size = 16;
// A group that starts near the end reads past it; its extra results are
// ignored. Rounded up to whole groups so that the table build needs no tail.
constexpr int padded_count = (prime_count + 2 * group_size - 1) / group_size * group_size;

#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr std::size_t table_alignment = huge_page;
#else
constexpr std::size_t table_alignment = 64;  // a cache line
#endif

// Ordered by how soon a number needs it: a short number reads the primes,
// the reciprocals and the first rows only.
struct DivisorTable {
  std::int32_t prime[padded_count];
  double reciprocal[padded_count];
  // power[i - 1][k] is congruent to 2^(28 i) mod prime[k], for i = 1 to
  // chunk_limbs (limb 0 has weight 1). Limb-major, so that a short number
  // reads few rows.
  float power[power_rows][padded_count];
};

// On Linux the table fills whole huge pages: a tail in pages of 4 KB would
// cost a page fault per 4 KB on its first touch, and a TLB miss on many
// later ones.
#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr std::size_t table_bytes = (sizeof(DivisorTable) + huge_page - 1) / huge_page * huge_page;
#else
constexpr std::size_t table_bytes = sizeof(DivisorTable);
#endif

// One byte more than needed, as an array cannot be empty; it is never
// touched, so it costs nothing.
struct PaddedTable : DivisorTable {
  unsigned char padding[table_bytes - sizeof(DivisorTable) + 1];
};

// On the heap, allocated when a number first needs it, through the checked
// allocation: mapped with the program, as a static array, it would make a
// tight address-space limit fail in the C library's start-up, before main
// can report the allocation error.
PaddedTable* table = nullptr;

void allocate_table() {
  static HeapInts memory = allocate_ints((sizeof(PaddedTable) + table_alignment) / sizeof(int));
  const auto start = reinterpret_cast<std::uintptr_t>(memory.get());
  table = reinterpret_cast<PaddedTable*>((start + table_alignment - 1) / table_alignment *
                                         table_alignment);
}

// Vectors of doubles, two lanes (SSE2, NEON, WebAssembly SIMD) or four
// (AVX); GCC and Clang map them onto the target's vector unit, or split
// them where there is none. They never cross a public interface, so GCC's
// note that their calling convention depends on AVX does not apply. The
// helpers below take and give vectors by reference: GCC notes a vector
// value at the end of the file, past any pragma.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
using Doubles2 = double __attribute__((vector_size(16)));
using Doubles4 = double __attribute__((vector_size(32)));

template <class Vector>
constexpr int lanes_of = sizeof(Vector) / sizeof(double);

// The table's element types as vectors of two and four lanes.
template <class Element, int lanes>
struct Narrow;
template <>
struct Narrow<float, 2> {
  using type = float __attribute__((vector_size(8)));
};
template <>
struct Narrow<float, 4> {
  using type = float __attribute__((vector_size(16)));
};
template <>
struct Narrow<std::int32_t, 2> {
  using type = std::int32_t __attribute__((vector_size(8)));
};
template <>
struct Narrow<std::int32_t, 4> {
  using type = std::int32_t __attribute__((vector_size(16)));
};
template <>
struct Narrow<double, 2> {
  using type = Doubles2;
};
template <>
struct Narrow<double, 4> {
  using type = Doubles4;
};

// Consecutive table entries as doubles. Copied into a vector of their own
// type first, which both compilers turn into one vector load and conversion
// (element by element, GCC may assemble the vector one lane at a time).
template <class Vector, class Element>
[[gnu::always_inline]] inline void load_lanes(const Element* source, Vector& lanes) {
  typename Narrow<Element, lanes_of<Vector>>::type narrow;
  std::memcpy(&narrow, source, sizeof narrow);
  if constexpr (std::is_same_v<Element, double>) {
    lanes = narrow;
  } else if constexpr (lanes_of<Vector> == 2) {
    lanes = Vector{static_cast<double>(narrow[0]), static_cast<double>(narrow[1])};
  } else {
    lanes = Vector{static_cast<double>(narrow[0]), static_cast<double>(narrow[1]),
                   static_cast<double>(narrow[2]), static_cast<double>(narrow[3])};
  }
}

template <class Vector>
[[gnu::always_inline]] inline void store_lanes(const Vector& values, float* target) {
  for (int t = 0; t < lanes_of<Vector>; ++t) target[t] = static_cast<float>(values[t]);
}

// Replaces x by x - q p for the nearest integer q to x / p (|x| < 2^51):
// congruent to x, of magnitude at most (p + 1) / 2, and zero exactly when
// p | x.
template <class Vector>
[[gnu::always_inline]] inline void reduce_balanced(Vector& x, int k) {
  const Vector round_constant = Vector{} + 6755399441055744.0;  // 1.5 * 2^52
  Vector reciprocal;
  Vector prime;
  load_lanes(table->reciprocal + k, reciprocal);
  load_lanes(table->prime + k, prime);
  const Vector quotient = (x * reciprocal + round_constant) - round_constant;
  x -= quotient * prime;
}

// 1/p for every prime, which the reductions need first.
template <class Vector>
[[gnu::always_inline]] inline void fill_reciprocals() {
  constexpr int lanes = lanes_of<Vector>;
  for (int k = 0; k < padded_count; k += lanes) {
    Vector prime;
    load_lanes(table->prime + k, prime);
    const Vector reciprocal = 1.0 / prime;
    for (int t = 0; t < lanes; ++t) table->reciprocal[k + t] = reciprocal[t];
  }
}

// Power rows first_row to last_row - 1 (row i holds the powers of limb
// i + 1), from the rows before them, for every prime. A group's vectors
// are independent, so their chains of reductions overlap.
template <class Vector>
[[gnu::always_inline]] inline void fill_rows(int first_row, int last_row) {
  constexpr int lanes = lanes_of<Vector>;
  constexpr int vectors = group_size / lanes;
  for (int group = 0; group < padded_count; group += group_size) {
    Vector base[static_cast<std::size_t>(vectors)];
    Vector power[static_cast<std::size_t>(vectors)];
    for (int v = 0; v < vectors; ++v) {
      const int k = group + v * lanes;
      if (first_row == 0) {
        base[v] = Vector{} + double{1 << scan_bits};
        reduce_balanced(base[v], k);
        power[v] = base[v];
        store_lanes(base[v], table->power[0] + k);
      } else {
        load_lanes(table->power[0] + k, base[v]);
        load_lanes(table->power[first_row - 1] + k, power[v]);
      }
    }
    for (int i = std::max(first_row, 1); i < last_row; ++i) {
      for (int v = 0; v < vectors; ++v) {
        power[v] *= base[v];
        reduce_balanced(power[v], group + v * lanes);
        store_lanes(power[v], table->power[i] + group + v * lanes);
      }
    }
  }
}

// Whether any lane is zero.
template <class Vector>
[[gnu::always_inline]] inline bool any_zero(const Vector& values) {
  const auto zero = values == 0;
  bool any = false;
  for (int t = 0; t < lanes_of<Vector>; ++t) any |= zero[t] != 0;
  return any;
}

// n regrouped into 28-bit limbs, as doubles for the scan.
struct ScanLimbs {
  double limb[max_scan_limbs];
  int size;
};

// The first k in [begin, end) whose prime divides n, where n has exactly
// `limbs` scan limbs, or end. A group of primes at a time, their sums kept
// in registers across all the limbs. A number of more than chunk_limbs
// limbs is taken as two chunks, n = H 2^(28 chunk_limbs) + L: each power
// row is loaded once and serves both chunk sums, and then n is congruent
// to (H mod p) (2^(28 chunk_limbs) mod p) + L (Horner's rule on chunks).
template <class Vector, int limbs>
[[gnu::always_inline]] inline int find_divisor(const ScanLimbs& n, int begin, int end) {
  constexpr int lanes = lanes_of<Vector>;
  constexpr int vectors = group_size / lanes;
  constexpr auto vector_count = static_cast<std::size_t>(vectors);
  constexpr bool two_chunks = limbs > chunk_limbs;
  static_assert(limbs <= 2 * chunk_limbs, "at most two chunks");
  constexpr int low_limbs = two_chunks ? chunk_limbs : limbs;
  for (int group = begin; group < end; group += group_size) {
    Vector low[vector_count], high[vector_count];
    for (int v = 0; v < vectors; ++v) {
      low[v] = Vector{} + n.limb[0];
      if constexpr (two_chunks) high[v] = Vector{} + n.limb[chunk_limbs];
    }
    for (int i = 1; i < low_limbs; ++i) {
      const float* power = table->power[i - 1] + group;
      for (int v = 0; v < vectors; ++v) {
        Vector row;
        load_lanes(power + v * lanes, row);
        low[v] += n.limb[i] * row;
        if (two_chunks && chunk_limbs + i < limbs) high[v] += n.limb[chunk_limbs + i] * row;
      }
    }
    if constexpr (two_chunks) {
      const float* power = table->power[chunk_limbs - 1] + group;
      for (int v = 0; v < vectors; ++v) {
        Vector row;
        load_lanes(power + v * lanes, row);
        reduce_balanced(high[v], group + v * lanes);
        low[v] += high[v] * row;
      }
    }
    Vector product = Vector{} + 1.0;
    for (int v = 0; v < vectors; ++v) {
      reduce_balanced(low[v], group + v * lanes);
      product *= low[v];
    }
    if (!any_zero(product)) continue;
    const int last = std::min(group_size, end - group);
    for (int t = 0; t < last; ++t)
      if (low[t / lanes][t % lanes] == 0) return group + t;
  }
  return end;
}

using FindDivisor = int (*)(const ScanLimbs&, int, int);

// Index 0 is unused: a number has at least one limb.
struct Kernels {
  FindDivisor find[max_scan_limbs + 1];
  void (*fill_reciprocals)();
  void (*fill_rows)(int, int);
};

template <int limbs>
int find_divisor_portable(const ScanLimbs& n, int begin, int end) {
  return find_divisor<Doubles2, limbs>(n, begin, end);
}

void fill_reciprocals_portable() { fill_reciprocals<Doubles2>(); }

void fill_rows_portable(int first_row, int last_row) { fill_rows<Doubles2>(first_row, last_row); }

template <int... limbs>
constexpr Kernels portable_kernels(std::integer_sequence<int, limbs...>) {
  return {{nullptr, find_divisor_portable<limbs + 1>...},
          fill_reciprocals_portable,
          fill_rows_portable};
}

constexpr std::make_integer_sequence<int, max_scan_limbs> limb_counts;

// The same code for x86-64 processors with AVX2 and FMA (nearly all made
// since 2013), chosen at run time so that the program still runs on the
// others: four lanes per instruction instead of two.
#if defined(__x86_64__)
#define PRIMESPLIT_AVX2 gnu::target("avx2,fma")

template <int limbs>
[[PRIMESPLIT_AVX2]] int find_divisor_avx2(const ScanLimbs& n, int begin, int end) {
  return find_divisor<Doubles4, limbs>(n, begin, end);
}

[[PRIMESPLIT_AVX2]] void fill_reciprocals_avx2() { fill_reciprocals<Doubles4>(); }

[[PRIMESPLIT_AVX2]] void fill_rows_avx2(int first_row, int last_row) {
  fill_rows<Doubles4>(first_row, last_row);
}

template <int... limbs>
constexpr Kernels avx2_kernels(std::integer_sequence<int, limbs...>) {
  return {{nullptr, find_divisor_avx2<limbs + 1>...}, fill_reciprocals_avx2, fill_rows_avx2};
}

// Asks the processor itself, since not every toolchain's runtime has
// __builtin_cpu_supports: AVX and FMA (leaf 1), the operating system saving
// the YMM registers on a context switch (OSXSAVE, then XCR0 bits 1 and 2),
// and AVX2 (leaf 7).
bool cpu_has_avx2_fma() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, eax, ebx, ecx, edx);
  const unsigned fma = 1u << 12, osxsave = 1u << 27, avx = 1u << 28;
  if ((ecx & (fma | osxsave | avx)) != (fma | osxsave | avx)) return false;
  unsigned xcr0 = 0, xcr0_high = 0;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
  if ((xcr0 & 6u) != 6u) return false;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx & (1u << 5)) != 0;
}

Kernels choose_kernels() {
  return cpu_has_avx2_fma() ? avx2_kernels(limb_counts) : portable_kernels(limb_counts);
}
#else
Kernels choose_kernels() { return portable_kernels(limb_counts); }
#endif

Kernels chosen_kernels = choose_kernels();

const Kernels& kernels() { return chosen_kernels; }

#pragma GCC diagnostic pop

// Offers the table's whole huge pages to the kernel before the first touch.
void advise_huge_pages() {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const auto first = reinterpret_cast<std::uintptr_t>(table);
  const std::uintptr_t last = (first + sizeof *table) / huge_page * huge_page;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

// How many power rows are built; a number of L scan limbs needs L - 1.
int rows_built = 0;

void build_table() {
  allocate_table();
  advise_huge_pages();
  const int filled = fill_primes_compact(table->prime);
  for (int k = filled; k < padded_count; ++k) table->prime[k] = table->prime[filled - 1];
  kernels().fill_reciprocals();
}

void ensure_table() {
  static const bool built = (build_table(), true);
  (void)built;
}

// The rows that a number of `limbs` scan limbs reads, built on first need:
// a run of short numbers never pays for the rows of long ones.
void ensure_rows(int limbs) {
  const int rows = std::min(limbs - 1, power_rows);
  if (rows <= rows_built) return;
  kernels().fill_rows(rows_built, rows);
  rows_built = rows;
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
int compare(const Limbs& a, const Limbs& b) {
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  for (int i = a.size - 1; i >= 0; --i)
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  return 0;
}

// Nine decimal digits at a time, so that converting takes a few limb
// operations per nine digits instead of per digit.
constexpr std::uint32_t billion = 1000000000;

Limbs from_digits(const int* digits) {
  Limbs n{{0}, 1};
  for (int top = digit_count; top > 0; top -= 9) {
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
// divide leaves them, and sets digit_count to its length without zeros.
void to_digits(Limbs n, int* digits, int cells) {
  int length = 0;
  for (int start = 0; start < cells; start += 9) {
    std::uint32_t chunk = divide_small(n, billion);
    for (int i = start; i < std::min(start + 9, cells); ++i) {
      digits[i] = static_cast<int>(chunk % 10);
      chunk /= 10;
      if (digits[i] != 0) length = i + 1;
    }
  }
  digit_count = std::max(length, 1);
}

bool below_square(const Limbs& n, std::uint64_t p) {
  if (n.size > 2) return false;
  const std::uint64_t high = n.size == 2 ? std::uint64_t{n.limb[1]} << 32 : 0;
  return (high | n.limb[0]) < p * p;
}

// Below 2^51, n itself is the sum S of 3 and 4, and needs no rows at all.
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

int first_divisor(const ScanLimbs& n, int begin, int end) {
  ensure_rows(n.size);
  return kernels().find[n.size](n, begin, end);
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

// The generator's early abort. Once every prime below p has been divided
// out, every prime factor of n is at least p. If n is 999983-smooth it is a
// product of some number m of primes in [p, 999983], so p^m <= n <=
// 999983^m. Let j be the least exponent with n <= 999983^j; then m >= j,
// and p^j <= p^m <= n. So p^j > n proves that n has a prime factor above
// 999983, and the candidate can be rejected. (This is the bound
// n > 999983^floor(log n / log p): j exceeds that floor exactly when
// p^j > n.) Both comparisons are exact, on integers in 32-bit limbs; a
// floating-point estimate of the logarithms only decides when the exact
// test is worth its cost, so its rounding can delay an abort but never
// cause a wrong one.
struct SmoothBound {
  Limbs power[18];  // 999983^j for j = 0 to 17; 10^100 < 999983^17
  int exponent;     // the least j with n <= 999983^j, for the current n
  // Primes below it have p^j < n for sure (an estimate of n^(1/j), made a
  // little smaller); recomputed whenever n has changed.
  double threshold;
  bool stale;
};

void start_bound(SmoothBound& bound) {
  bound.power[0] = Limbs{{1}, 1};
  for (int j = 1; j < 18; ++j) {
    bound.power[j] = bound.power[j - 1];
    multiply_add(bound.power[j], largest_prime, 0);
  }
  bound.exponent = 17;
  bound.stale = true;
}

// log2 of n to within far less than 2^-20: its top 96 bits and their place.
double estimated_log2(const Limbs& n) {
  double top = 0;
  for (int i = n.size - 1; i >= 0 && i >= n.size - 3; --i) top = top * 4294967296.0 + n.limb[i];
  return std::log2(top) + 32.0 * std::max(n.size - 3, 0);
}

// Keeps bound.exponent least as n shrinks, then tells whether p^j > n.
bool exceeds_smooth_bound(SmoothBound& bound, const Limbs& n, std::uint32_t p) {
  if (bound.stale) {
    while (bound.exponent > 0 && compare(n, bound.power[bound.exponent - 1]) <= 0) --bound.exponent;
    bound.threshold = bound.exponent == 0
                          ? 0
                          : std::exp2(estimated_log2(n) / bound.exponent) * (1 - 1.0 / (1 << 20));
    bound.stale = false;
  }
  if (static_cast<double>(p) < bound.threshold) return false;
  Limbs power{{1}, 1};
  for (int i = 0; i < bound.exponent; ++i) multiply_add(power, p, 0);
  return compare(power, n) > 0;
}

// Divides every table prime out of n as the plain loop would, recording
// each; returns how many. With a bound, stops as soon as the bound shows
// that n is not 999983-smooth, and sets *hopeless.
int divide_table_primes(Limbs& n, Factor* factors, SmoothBound* bound, bool* hopeless) {
  ScanLimbs scan = to_scan_limbs(n);
  int found = 0;
  for (int k = 0; k < prime_count;) {
    const auto p = static_cast<std::uint32_t>(table->prime[k]);
    if (below_square(n, p)) {
      if (n.size == 1 && n.limb[0] > 1 && n.limb[0] < divisor_bound) {
        factors[found++] = {static_cast<int>(n.limb[0]), 1};
        n.limb[0] = 1;
      }
      break;
    }
    if (bound != nullptr && exceeds_smooth_bound(*bound, n, p)) {
      *hopeless = true;
      break;
    }
    const int end = std::min(k + block_size, prime_count);
    k = first_divisor(scan, k, end);
    if (k == end) continue;
    factors[found++] = {table->prime[k],
                        divide_out(n, static_cast<std::uint32_t>(table->prime[k]))};
    scan = to_scan_limbs(n);
    if (bound != nullptr) bound->stale = true;
    ++k;
  }
  return found;
}

}  // namespace

int trial_divide(int* digits, Factor* factors) {
  ensure_table();
  Limbs n = from_digits(digits);
  const int found = divide_table_primes(n, factors, nullptr, nullptr);
  // Nothing divided: the plain loop never touches the typed digits.
  if (found > 0) to_digits(n, digits, digit_count);
  return found;
}

void use_portable_path() { chosen_kernels = portable_kernels(limb_counts); }

bool is_smooth(const int* digits) {
  ensure_table();
  Limbs n = from_digits(digits);
  SmoothBound bound;
  start_bound(bound);
  Factor factors[max_factors];
  bool hopeless = false;
  divide_table_primes(n, factors, &bound, &hopeless);
  // What is left is 1 or has only prime factors above 999983.
  return !hopeless && n.size == 1 && n.limb[0] <= 1;
}

}  // namespace primesplit
