// Fast trial division with the same outcome as trying every j from 2 to
// 999999 on the decimal digits.
//
// 1. Only primes are tried. By the time j is tried, every prime below j has
//    been divided out, so a composite j (whose prime factors are all below
//    it) can no longer divide.
// 2. The number is held in binary, as 32-bit limbs n = sum L_i 2^(32 i),
//    at most 11 of them since 10^100 < 2^352.
// 3. A remainder needs no division. With c_i = 2^(32 i) mod p precomputed,
//    S = L_0 + sum L_i c_i is congruent to n mod p, and as L_i < 2^32 and
//    c_i < p < 2^20, S < 11 * 2^52 < 2^56 fits in a word.
// 4. p | S is tested with one multiplication. For odd p let q be its inverse
//    mod 2^64. Multiplying by q permutes Z/2^64 and sends each multiple
//    S = p m, 0 <= m <= floor((2^64 - 1) / p), to m itself; so p | S exactly
//    when S q mod 2^64 <= floor((2^64 - 1) / p), and S q is then S / p.
// 5. The sums S are computed for a block of primes at once, limb by limb, a
//    loop of independent multiply-adds that the compiler vectorises.
// 6. Once n fits a word and n < p^2 for the next prime p, n is 1 or a prime:
//    below 1000000 the plain loop would divide it out when j reached n, so
//    it is recorded as the last factor; above, nothing divides any more.
// Divisions themselves are rare (a few dozen per number) and stay plain.
#include "trial_division.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "digits.h"

namespace primesplit {
namespace {

constexpr int prime_count = 78498;  // primes below 1000000
constexpr int max_limbs = 11;
constexpr int block_size = 512;

struct DivisorTable {
  std::uint32_t prime[prime_count];
  std::uint64_t inverse[prime_count];       // prime^-1 mod 2^64 (unused for 2)
  std::uint64_t max_quotient[prime_count];  // floor((2^64 - 1) / prime)
  // power[i - 1][k] = 2^(32 i) mod prime[k], for limbs 1 to 10; limb 0 has
  // weight 1. Stored limb-major so a short number touches few rows.
  std::uint32_t power[max_limbs - 1][prime_count];
};

DivisorTable table;

void fill_primes(std::uint32_t* primes) {
  static bool composite[1000000];
  int count = 0;
  for (std::uint32_t n = 2; n < 1000000; ++n) {
    if (composite[n]) continue;
    primes[count++] = n;
    for (std::uint32_t m = n * 2; m < 1000000; m += n) composite[m] = true;
  }
}

// Newton's iteration doubles the number of correct low bits; 3p xor 2 is
// right to 5 bits for odd p, so four steps give 80 > 64.
std::uint64_t inverse_mod_word(std::uint64_t p) {
  std::uint64_t q = (3 * p) ^ 2;
  for (int step = 0; step < 4; ++step) q *= 2 - p * q;
  return q;
}

const DivisorTable& divisor_table() {
  static const bool built = [] {
    fill_primes(table.prime);
    for (int k = 0; k < prime_count; ++k) {
      const std::uint64_t p = table.prime[k];
      table.inverse[k] = inverse_mod_word(p);
      table.max_quotient[k] = std::numeric_limits<std::uint64_t>::max() / p;
      const std::uint64_t base = (std::uint64_t{1} << 32) % p;
      std::uint64_t power = 1;
      for (int i = 0; i < max_limbs - 1; ++i) {
        power = power * base % p;
        table.power[i][k] = static_cast<std::uint32_t>(power);
      }
    }
    return true;
  }();
  (void)built;
  return table;
}

// A non-negative integer in binary; size >= 1 and the top limb is non-zero
// unless the value is 0.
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

std::uint64_t to_word(const Limbs& n) {
  return n.size == 1 ? n.limb[0] : std::uint64_t{n.limb[1]} << 32 | n.limb[0];
}

Limbs from_word(std::uint64_t value) {
  Limbs n{{static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)}, 2};
  trim(n);
  return n;
}

bool divides_word(std::uint64_t value, int k) {
  return value * table.inverse[k] <= table.max_quotient[k];
}

// The first k in [begin, end) whose prime divides n, or end.
int first_divisor(const Limbs& n, int begin, int end) {
  std::uint64_t sum[block_size];
  for (int start = begin; start < end; start += block_size) {
    const int length = std::min(block_size, end - start);
    for (int j = 0; j < length; ++j) sum[j] = n.limb[0];
    for (int i = 1; i < n.size; ++i) {
      const std::uint32_t limb = n.limb[i];
      const std::uint32_t* power = table.power[i - 1] + start;
      for (int j = 0; j < length; ++j) sum[j] += std::uint64_t{limb} * power[j];
    }
    bool any = false;
    for (int j = 0; j < length; ++j) any |= divides_word(sum[j], start + j);
    if (!any) continue;
    for (int j = 0;; ++j)
      if (divides_word(sum[j], start + j)) return start + j;
  }
  return end;
}

class FactorList {
 public:
  explicit FactorList(Factor* factors) : factors_(factors) {}
  void add(std::uint32_t divisor, int exponent) {
    factors_[count_++] = {static_cast<int>(divisor), exponent};
  }
  int count() const { return count_; }

 private:
  Factor* factors_;
  int count_ = 0;
};

int divide_out_two(Limbs& n) {
  int exponent = 0;
  while (n.limb[0] % 2 == 0 && !(n.size == 1 && n.limb[0] == 0)) {
    divide_small(n, 2);
    ++exponent;
  }
  return exponent;
}

// Tries the odd primes from index k on a number that needs several limbs,
// until it fits a word; returns the index of the next prime to try.
int divide_wide(Limbs& n, int k, FactorList& found) {
  while (n.size > 2 && k < prime_count) {
    k = first_divisor(n, k, prime_count);
    if (k == prime_count) break;
    int exponent = 0;
    do {
      divide_small(n, table.prime[k]);
      ++exponent;
    } while (first_divisor(n, k, k + 1) == k);
    found.add(table.prime[k], exponent);
    ++k;
  }
  return k;
}

// Tries the primes from index k on a number that fits a word.
std::uint64_t divide_narrow(std::uint64_t n, int k, FactorList& found) {
  for (; k < prime_count; ++k) {
    const std::uint64_t p = table.prime[k];
    if (p * p > n) {
      if (n > 1 && n < 1000000) {
        found.add(static_cast<std::uint32_t>(n), 1);
        n = 1;
      }
      break;
    }
    if (!divides_word(n, k)) continue;
    int exponent = 0;
    do {
      n *= table.inverse[k];
      ++exponent;
    } while (divides_word(n, k));
    found.add(static_cast<std::uint32_t>(p), exponent);
  }
  return n;
}

}  // namespace

int trial_divide(int* digits, Factor* factors) {
  divisor_table();
  Limbs n = from_digits(digits);
  FactorList found(factors);
  if (const int twos = divide_out_two(n); twos > 0) found.add(2, twos);
  const int k = divide_wide(n, 1, found);
  if (n.size <= 2) n = from_word(divide_narrow(to_word(n), k, found));
  // Nothing divided: the plain loop never touches the typed digits.
  if (found.count() > 0) to_digits(n, digits, digit_count);
  return found.count();
}

}  // namespace primesplit
