// The scan's arithmetic, in vectors of doubles. Doubles are IEEE binary64
// rounded to nearest, as on every target built (SSE2 or AVX, NEON,
// WebAssembly). The number n is in 28-bit scan limbs, n = sum L_i 2^(28 i)
// (trial_division.cpp), and the table holds the primes p, 1/p and the
// powers c_i (divisor_table.h).
//
// 1. A remainder needs no integer division. With c_i congruent to 2^(28 i)
//    mod p and |c_i| <= (p + 1) / 2 < 2^19 (balanced residues, see 4), a
//    sum S = L_0 + sum L_i c_i over up to six limbs is congruent to their
//    part of n mod p, each term has magnitude below 2^28 2^19 = 2^47, and
//    |S| < 2^28 + 5 2^47 < 2^50. A number of seven to twelve limbs is two
//    such chunks, n = H 2^168 + L: S_H is reduced as in 2 to r_H, |r_H| <=
//    (p + 1) / 2, and S = r_H c_6 + S_L has |S| < 2^38 + 2^50 < 2^51. So
//    every partial sum is an integer that a double holds exactly, and the
//    table needs only six rows of powers, 1.9 MB.
// 2. p | S is decided in doubles too: y = S (1/p), q = y rounded to the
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
// 3. The sums S are computed for a group of 16 primes at once, limb by limb,
//    in vector registers: their multiply-adds are independent, so the
//    vector unit overlaps them instead of waiting for each one's result.
//    There is one kernel per limb count, unrolled for it; the two chunks of
//    a long number share each power row that is loaded. One product of the
//    16 remainders (integers below 2^20, so it is zero exactly when one of
//    them is), multiplied as a tree, tells whether the group holds a
//    divisor.
// 4. The powers are computed 16 primes at a time in vector registers, each
//    row only when a number first needs it: c_1 = 2^28 reduced mod p,
//    c_{i+1} = c_i c_1 reduced mod p, where reducing an integer x with
//    |x| < 2^39 is x - q p as in 2; q is within 1/2 + |x| 2^-51.9 / p of
//    x / p, so the integer result has magnitude at most p / 2 + 2^-12, that
//    is at most (p + 1) / 2.
#include "vector_kernels.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "divisor_layout.h"

namespace primesplit {
namespace {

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
[[gnu::always_inline]] inline void reduce_balanced(Vector& x, const Block& block, int k) {
  const Vector round_constant = Vector{} + 6755399441055744.0;  // 1.5 * 2^52
  Vector reciprocal;
  Vector prime;
  load_lanes(block.reciprocal + k, reciprocal);
  load_lanes(block.prime + k, prime);
  const Vector quotient = (x * reciprocal + round_constant) - round_constant;
  x -= quotient * prime;
}

// 1/p for the primes of one block, which the reductions need first.
template <class Vector>
[[gnu::always_inline]] inline void fill_reciprocals(const Block& block) {
  constexpr int lanes = lanes_of<Vector>;
  for (int k = 0; k < block_size; k += lanes) {
    Vector prime;
    load_lanes(block.prime + k, prime);
    const Vector reciprocal = 1.0 / prime;
    for (int t = 0; t < lanes; ++t) block.reciprocal[k + t] = reciprocal[t];
  }
}

// Power rows first_row to last_row - 1 (row i holds the powers of limb
// i + 1) of one block, from the rows before them. A group's vectors are
// independent, so their chains of reductions overlap.
template <class Vector>
[[gnu::always_inline]] inline void fill_rows(const Block& block, int first_row, int last_row) {
  constexpr int lanes = lanes_of<Vector>;
  constexpr int vectors = group_size / lanes;
  for (int group = 0; group < block_size; group += group_size) {
    Vector base[static_cast<std::size_t>(vectors)];
    Vector power[static_cast<std::size_t>(vectors)];
    for (int v = 0; v < vectors; ++v) {
      const int k = group + v * lanes;
      if (first_row == 0) {
        base[v] = Vector{} + double{1 << scan_bits};
        reduce_balanced(base[v], block, k);
        power[v] = base[v];
        store_lanes(base[v], block.power[0] + k);
      } else {
        load_lanes(block.power[0] + k, base[v]);
        load_lanes(block.power[first_row - 1] + k, power[v]);
      }
    }
    for (int i = std::max(first_row, 1); i < last_row; ++i) {
      for (int v = 0; v < vectors; ++v) {
        power[v] *= base[v];
        reduce_balanced(power[v], block, group + v * lanes);
        store_lanes(power[v], block.power[i] + group + v * lanes);
      }
    }
  }
}

// Whether any lane of the product of the values is zero. The values are
// integers of magnitude below 2^20, so a product of non-zero ones is at
// least 1 and finite; multiplied as a tree, so that the products of one
// level do not wait for each other.
template <class Vector, std::size_t count>
[[gnu::always_inline]] inline bool any_zero(const Vector (&values)[count]) {
  Vector product[count];
  for (std::size_t v = 0; v < count; ++v) product[v] = values[v];
  for (std::size_t width = count; width > 1; width /= 2)
    for (std::size_t v = 0; v < width / 2; ++v) product[v] = product[2 * v] * product[2 * v + 1];
  const auto zero = product[0] == 0;
  bool any = false;
  for (int t = 0; t < lanes_of<Vector>; ++t) any |= zero[t] != 0;
  return any;
}

// Bit t set for every lane t of the group whose value is zero. In
// registers: indexing the vectors lane by lane would keep them in memory.
template <class Vector, std::size_t count>
[[gnu::always_inline]] inline unsigned zero_lanes(const Vector (&values)[count]) {
  unsigned bits = 0;
  for (std::size_t v = 0; v < count; ++v) {
    const auto zero = values[v] == 0;
    for (int t = 0; t < lanes_of<Vector>; ++t)
      bits |= static_cast<unsigned>(zero[t] != 0) << (static_cast<int>(v) * lanes_of<Vector> + t);
  }
  return bits;
}

// The lanes of a group from lane `first` on, and those below lane `end`.
static_assert(group_size <= 32, "a lane mask fits an unsigned");
constexpr unsigned lanes_from(int first) { return first <= 0 ? ~0u : ~0u << first; }
constexpr unsigned lanes_below(int end) { return end >= group_size ? ~0u : (1u << end) - 1; }

// The first k in [begin, end) of the block whose prime divides n, where n has exactly
// `limbs` scan limbs, or end. A group of primes at a time, their sums kept
// in registers across all the limbs; each limb is broadcast into a vector
// once per call. A number of more than chunk_limbs limbs is taken as two
// chunks, n = H 2^(28 chunk_limbs) + L: each power row is loaded once and
// serves both chunk sums, and then n is congruent to (H mod p)
// (2^(28 chunk_limbs) mod p) + L (Horner's rule on chunks).
template <class Vector, int limbs>
[[gnu::always_inline]] inline int find_divisor(const ScanLimbs& n, const Block& block, int begin,
                                               int end) {
  constexpr int lanes = lanes_of<Vector>;
  constexpr int vectors = group_size / lanes;
  constexpr auto vector_count = static_cast<std::size_t>(vectors);
  constexpr bool two_chunks = limbs > chunk_limbs;
  static_assert(limbs <= 2 * chunk_limbs, "at most two chunks");
  constexpr int low_limbs = two_chunks ? chunk_limbs : limbs;
  Vector limb[static_cast<std::size_t>(limbs)];
#pragma GCC unroll 12
  for (int i = 0; i < limbs; ++i) limb[i] = Vector{} + n.limb[i];
  // Whole groups of the block, so that no read leaves it: the next block
  // may not be built yet. The lanes before begin, tried already, and those
  // from end on are left out of the hits.
  for (int group = begin / group_size * group_size; group < end; group += group_size) {
    Vector low[vector_count], high[vector_count];
#pragma GCC unroll 8
    for (int v = 0; v < vectors; ++v) {
      low[v] = limb[0];
      if constexpr (two_chunks) high[v] = limb[chunk_limbs];
    }
#pragma GCC unroll 6
    for (int i = 1; i < low_limbs; ++i) {
      const float* power = block.power[i - 1] + group;
#pragma GCC unroll 8
      for (int v = 0; v < vectors; ++v) {
        Vector row;
        load_lanes(power + v * lanes, row);
        low[v] += limb[i] * row;
        if constexpr (two_chunks)
          if (chunk_limbs + i < limbs) high[v] += limb[chunk_limbs + i] * row;
      }
    }
    if constexpr (two_chunks) {
      const float* power = block.power[chunk_limbs - 1] + group;
#pragma GCC unroll 8
      for (int v = 0; v < vectors; ++v) {
        Vector row;
        load_lanes(power + v * lanes, row);
        reduce_balanced(high[v], block, group + v * lanes);
        low[v] += high[v] * row;
      }
    }
#pragma GCC unroll 8
    for (int v = 0; v < vectors; ++v) reduce_balanced(low[v], block, group + v * lanes);
    if (!any_zero(low)) continue;
    const unsigned lanes_wanted = lanes_from(begin - group) & lanes_below(end - group);
    const unsigned hits = zero_lanes(low) & lanes_wanted;
    if (hits != 0) return group + std::countr_zero(hits);
  }
  return end;
}

template <int limbs>
int find_divisor_portable(const ScanLimbs& n, const Block& block, int begin, int end) {
  return find_divisor<Doubles2, limbs>(n, block, begin, end);
}

void fill_reciprocals_portable(const Block& block) { fill_reciprocals<Doubles2>(block); }

void fill_rows_portable(const Block& block, int first_row, int last_row) {
  fill_rows<Doubles2>(block, first_row, last_row);
}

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
[[PRIMESPLIT_AVX2]] int find_divisor_avx2(const ScanLimbs& n, const Block& block, int begin,
                                          int end) {
  return find_divisor<Doubles4, limbs>(n, block, begin, end);
}

[[PRIMESPLIT_AVX2]] void fill_reciprocals_avx2(const Block& block) {
  fill_reciprocals<Doubles4>(block);
}

[[PRIMESPLIT_AVX2]] void fill_rows_avx2(const Block& block, int first_row, int last_row) {
  fill_rows<Doubles4>(block, first_row, last_row);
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
#endif

}  // namespace

Kernels portable_path_kernels() { return portable_kernels(limb_counts); }

#if defined(__x86_64__)
Kernels choose_kernels() {
  return cpu_has_avx2_fma() ? avx2_kernels(limb_counts) : portable_kernels(limb_counts);
}
#else
Kernels choose_kernels() { return portable_kernels(limb_counts); }
#endif

Kernels chosen_kernels = choose_kernels();

#pragma GCC diagnostic pop

}  // namespace primesplit
