// Writes src/prime_gaps.cpp, the primes below the divisor bound as one byte
// per prime, to standard output. The table is committed, so that the
// program need not sieve in every run and the cross builds need no host
// tool; a test runs this again and compares.
//
//   make_prime_gaps > src/prime_gaps.cpp
#include <cstdio>
#include <vector>

#include "primes.h"

namespace {

constexpr int values_per_line = 24;

}  // namespace

int main() {
  using namespace primesplit;
  std::vector<int> sieve(sieve_size), table(prime_capacity);
  const int* primes = table.data();
  if (fill_primes(sieve.data(), table.data()) != prime_count || primes[1] != 3) return 1;
  std::puts("// Written by tools/make_prime_gaps; do not edit. Entry i is half the gap");
  std::puts("// from prime i + 1 to prime i + 2 of the ascending table whose prime 0 is");
  std::puts("// 2: from 3 up to the largest prime below the divisor bound.");
  std::puts("#include \"primes.h\"\n");
  std::puts("namespace primesplit {\n");
  std::puts("// clang-format off");
  std::puts("const unsigned char prime_half_gaps[half_gap_count] = {");
  for (int k = 2; k < prime_count; ++k) {
    const int half_gap = (primes[k] - primes[k - 1]) / 2;
    if (half_gap > 255) return 1;
    const bool line_start = (k - 2) % values_per_line == 0;
    const bool line_end = (k - 1) % values_per_line == 0 || k == prime_count - 1;
    std::printf("%s%d,%s", line_start ? "" : " ", half_gap, line_end ? "\n" : "");
  }
  std::puts("};");
  std::puts("// clang-format on\n");
  std::puts("}  // namespace primesplit");
  return std::fflush(stdout) == 0 ? 0 : 1;
}
