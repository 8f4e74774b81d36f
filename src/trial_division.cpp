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
//    them is), multiplied as a tree, tells whether the group holds a
//    divisor.
// 6. At the start of each block, if n < p^2 for the next prime p, then n is 1
//    or a prime: below the divisor bound the plain loop would divide it out
//    when j reached n, so it is recorded as the last factor; above, nothing
//    can divide any more. Below 2^32 the scan of a block stops at the last
//    prime p with p^2 <= n, so that the next one makes this check.
// 7. The table is built a block of 512 primes at a time, when a number first
//    reaches the block, so that a process pays only for what its numbers
//    read. The primes are unpacked from the committed gaps (primes.h). The
//    powers are computed 16 primes at a time in vector registers, each row
//    only when a number first needs it: c_1 = 2^28 reduced mod p, c_{i+1} =
//    c_i c_1 reduced mod p, where reducing an integer x with |x| < 2^39 is x
//    - q p as in 4; q is within 1/2 + |x| 2^-51.9 / p of x / p, so the
//    integer result has magnitude at most p / 2 + 2^-12, that is at most
//    (p + 1) / 2. The first block is static; the others are allocated when
//    a number first reaches them, in two huge pages on Linux, so that their
//    first touch costs two page faults instead of hundreds.
// 8. The generator only needs to know whether n is 999983-smooth, and stops
//    as soon as it cannot be (see SmoothBound).
// Divisions themselves are rare (a few dozen per number) and stay plain, on
// 32-bit limbs.
#include "trial_division.h"

#include <algorithm>
#include <array>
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

constexpr int scan_bits = 28;
constexpr int max_scan_limbs = 12;  // 10^100 < 2^336
// Limbs per chunk (see 5), and the power rows that chunks of that size read.
constexpr int chunk_limbs = 6;
constexpr int power_rows = max_scan_limbs <= chunk_limbs ? max_scan_limbs - 1 : chunk_limbs;
constexpr int block_size = 512;  // primes between two checks of n < p^2
constexpr int group_size = 16;
static_assert(block_size % group_size == 0, "a group never straddles two blocks");
// The table is unpacked and its rows built a block at a time, as far as
// numbers reach (see 7). The last block is padded with copies of the last
// prime: its last group reads past the last prime, and its extra results
// are ignored.
constexpr int block_count = (prime_count + block_size - 1) / block_size;

// The table, column by column, ordered by how soon a number needs it: every
// number reads the primes and the reciprocals, a short one the first rows
// only, one below 2^51 none. power[i - 1][k] is congruent to 2^(28 i) mod
// prime[k], for i = 1 to chunk_limbs (limb 0 has weight 1). Long columns,
// so that a scan reads each as one stream, which the processor prefetches.
template <std::size_t count>
struct Columns {
  std::int32_t prime[count];
  double reciprocal[count];
  float power[power_rows][count];
};

// The first block is static: it is all that small numbers (below 3671^2)
// read, and needs no allocation. The others are on the heap, allocated
// when a number first reaches them, through the checked allocation: mapped
// with the program, as a static array, they would make a tight
// address-space limit fail in the C library's start-up, before main can
// report the allocation error.
using HeapColumns = Columns<std::size_t{block_count - 1} * block_size>;
alignas(64) Columns<block_size> first_block;
HeapColumns* heap_columns = nullptr;

#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr std::size_t heap_alignment = huge_page;
#else
constexpr std::size_t heap_alignment = 64;  // a cache line
#endif

// On Linux the heap columns fill whole huge pages, so that their first
// touch costs two page faults instead of hundreds.
constexpr std::size_t heap_bytes =
    (sizeof(HeapColumns) + heap_alignment - 1) / heap_alignment * heap_alignment;

// Never freed: the process's exit returns it, and freeing it would unmap it
// first, for nothing. The huge pages are offered before the first touch.
void allocate_heap_columns() {
  int* memory = allocate_ints((heap_bytes + heap_alignment) / sizeof(int)).release();
  const auto start = reinterpret_cast<std::uintptr_t>(memory);
  heap_columns = reinterpret_cast<HeapColumns*>((start + heap_alignment - 1) / heap_alignment *
                                                heap_alignment);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  madvise(heap_columns, heap_bytes, MADV_HUGEPAGE);
#endif
}

// One block's piece of each column.
struct Block {
  std::int32_t* prime;
  double* reciprocal;
  float* power[power_rows];
};

template <class Table>
Block block_of(Table& table, int offset) {
  Block block{table.prime + offset, table.reciprocal + offset, {}};
  for (int i = 0; i < power_rows; ++i) block.power[i] = table.power[i] + offset;
  return block;
}

Block block_at(int block) {
  return block == 0 ? block_of(first_block, 0) : block_of(*heap_columns, (block - 1) * block_size);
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

// n regrouped into 28-bit limbs, as doubles for the scan.
struct ScanLimbs {
  double limb[max_scan_limbs];
  int size;
};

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

using FindDivisor = int (*)(const ScanLimbs&, const Block&, int, int);

// Index 0 is unused: a number has at least one limb.
struct Kernels {
  FindDivisor find[max_scan_limbs + 1];
  void (*fill_reciprocals)(const Block&);
  void (*fill_rows)(const Block&, int, int);
};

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

Kernels choose_kernels() {
  return cpu_has_avx2_fma() ? avx2_kernels(limb_counts) : portable_kernels(limb_counts);
}
#else
Kernels choose_kernels() { return portable_kernels(limb_counts); }
#endif

Kernels chosen_kernels = choose_kernels();

const Kernels& kernels() { return chosen_kernels; }

#pragma GCC diagnostic pop

// The blocks whose primes and reciprocals are in place: always a prefix,
// since every scan starts at the first prime.
int blocks_unpacked = 0;
// How many power rows each block has; a number of L scan limbs needs L - 1.
unsigned char rows_built[block_count] = {};

void unpack_block(int block) {
  if (block == 1) allocate_heap_columns();
  const Block target = block_at(block);
  const int begin = block * block_size;
  const int end = std::min(begin + block_size, prime_count);
  const std::int32_t previous = block == 0 ? 0 : block_at(block - 1).prime[block_size - 1];
  unpack_primes(begin, end, previous, target.prime);
  std::fill(target.prime + (end - begin), target.prime + block_size, largest_prime);
  kernels().fill_reciprocals(target);
}

// Everything a number of `limbs` scan limbs reads in the block, built on
// first need: a run of short numbers never pays for the blocks they do not
// reach or for the rows of long numbers.
Block prepare_block(int block, int limbs) {
  while (blocks_unpacked <= block) unpack_block(blocks_unpacked++);
  const Block prepared = block_at(block);
  const int needed = std::min(limbs - 1, power_rows);
  if (needed > rows_built[block]) {
    kernels().fill_rows(prepared, rows_built[block], needed);
    rows_built[block] = static_cast<unsigned char>(needed);
  }
  return prepared;
}

// The least j with 999983^j >= 10^100: every number of the buffer is at most
// 999983^j for some j up to it (see SmoothBound). Checked below.
constexpr int max_smooth_exponent = 17;
// 32-bit limbs for the numbers and for 999983^max_smooth_exponent
// (< 2^352). The constant expressions below fail to compile if that does
// not fit.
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

constexpr Limbs power_of(std::uint32_t base, int exponent) {
  Limbs power{{1}, 1};
  for (int i = 0; i < exponent; ++i) multiply_add(power, base, 0);
  return power;
}

static_assert(compare(power_of(largest_prime, max_smooth_exponent - 1),
                      power_of(10, digit_capacity)) < 0);
static_assert(compare(power_of(largest_prime, max_smooth_exponent), power_of(10, digit_capacity)) >=
              0);

bool below_square(const Limbs& n, std::uint64_t p) {
  if (n.size > 2) return false;
  const std::uint64_t high = n.size == 2 ? std::uint64_t{n.limb[1]} << 32 : 0;
  return (high | n.limb[0]) < p * p;
}

// Where the scan of a block can stop: after the last prime p with p^2 <= n,
// for n below 2^32, since the next prime then finds n below its square
// (see 6); the end of the block for larger n, which rarely stop within one.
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

// Divides every table prime out of n as the plain loop would, recording
// each; returns how many. With a bound, stops as soon as the bound shows
// that n is not 999983-smooth, and marks it hopeless.
int divide_table_primes(Limbs& n, Factor* factors, SmoothBound* bound) {
  ScanLimbs scan = to_scan_limbs(n);
  int found = 0;
  for (int k = 0; k < prime_count;) {
    const int block_start = k / block_size * block_size;
    const Block block = prepare_block(k / block_size, scan.size);
    const auto p = static_cast<std::uint32_t>(block.prime[k - block_start]);
    if (below_square(n, p)) {
      if (n.size == 1 && n.limb[0] > 1 && n.limb[0] < divisor_bound) {
        factors[found++] = {static_cast<int>(n.limb[0]), 1};
        n.limb[0] = 1;
      }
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
    if (bound != nullptr) bound->stale = true;
    ++k;
  }
  return found;
}

}  // namespace

int trial_divide(int* digits, Factor* factors) {
  Limbs n = from_digits(digits);
  const int found = divide_table_primes(n, factors, nullptr);
  // Nothing divided: the plain loop never touches the typed digits.
  if (found > 0) to_digits(n, digits, digit_count);
  return found;
}

void use_portable_path() { chosen_kernels = portable_kernels(limb_counts); }

void use_fastest_path() { chosen_kernels = choose_kernels(); }

bool is_smooth(const int* digits) {
  Limbs n = from_digits(digits);
  SmoothBound bound = start_bound();
  Factor factors[max_factors];
  divide_table_primes(n, factors, &bound);
  // What is left is 1 or has only prime factors above 999983.
  return !bound.hopeless && n.size == 1 && n.limb[0] <= 1;
}

}  // namespace primesplit
