#include "primes.h"

#include <algorithm>
#include <bit>

namespace primesplit {

namespace {

// Marks every multiple of each prime up to 999 as composite, starting at
// twice the prime.
void sieve_composites(int* sieve) {
  std::fill(sieve, sieve + sieve_size, 0);
  for (int p = 2; p * p < sieve_size; ++p) {
    if (sieve[p] != 0) continue;
    for (int multiple = 2 * p; multiple < sieve_size; multiple += p) sieve[multiple] = 1;
  }
}

}  // namespace

// The number of primes below the bound never changes, so the fill needs no
// capacity test.
int fill_primes(int* sieve, int* primes) {
  sieve_composites(sieve);
  int count = 0;
  for (int n = 2; n < sieve_size; ++n)
    if (sieve[n] == 0) primes[count++] = n;
  return count;
}

namespace {

// Bit i of the odd sieve stands for 2 i + 1.
constexpr int odd_count = sieve_size / 2;
constexpr int odd_words = (odd_count + 63) / 64;

void mark(std::uint64_t* composite, int bit) {
  composite[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

// Multiples below p^2 were marked by smaller primes, and even multiples are
// not in the sieve, so each odd prime marks p^2, p^2 + 2p, ... A prime
// below 64 marks a whole word at once: its comb (bits 0, p, 2p, ...)
// shifted to the first multiple in the word. Marking bit by bit would make
// each store wait for the previous one to the same word.
void sieve_odd_composites(std::uint64_t* composite) {
  std::fill(composite, composite + odd_words, 0);
  mark(composite, 0);  // 1 is not a prime
  for (int p = 3; p < 64; p += 2) {
    if (composite[0] >> (p / 2) & 1) continue;
    std::uint64_t comb = 0;
    for (int bit = 0; bit < 64; bit += p) comb |= std::uint64_t{1} << bit;
    int word = p * p / 2 / 64;
    composite[word] |= comb << (p * p / 2 % 64);
    // From there on the first multiple in a word moves back by 64 mod p
    // each word, wrapping around p; no division in the loop.
    const int step = p - 64 % p;
    int offset = (p * p / 2 % 64 + step) % p;
    for (++word; word < odd_words; ++word) {
      composite[word] |= comb << offset;
      offset += step;
      if (offset >= p) offset -= p;
    }
  }
  for (int p = 65; p * p < sieve_size; p += 2) {
    if (composite[p / 2 / 64] >> (p / 2 % 64) & 1) continue;
    for (int bit = p * p / 2; bit < odd_count; bit += p) mark(composite, bit);
  }
}

}  // namespace

int fill_primes_compact(std::int32_t* primes) {
  std::uint64_t composite[odd_words];
  sieve_odd_composites(composite);
  int count = 0;
  primes[count++] = 2;
  for (int word = 0; word < odd_words; ++word) {
    std::uint64_t open = ~composite[word];
    // The last word's bits past the sieve stand for numbers above it.
    if (word == odd_words - 1 && odd_count % 64 != 0)
      open &= (std::uint64_t{1} << (odd_count % 64)) - 1;
    for (; open != 0; open &= open - 1)
      primes[count++] = 2 * (64 * word + std::countr_zero(open)) + 1;
  }
  return count;
}

}  // namespace primesplit
