// The divisor table's layout: its limb and block sizes, its columns and a
// block's piece of them. The table (divisor_table.h) and the kernels that
// scan and fill it (vector_kernels.h) both follow it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primes.h"

namespace primesplit {

constexpr int scan_bits = 28;
constexpr int max_scan_limbs = 12;  // 10^100 < 2^336
// Limbs per chunk (see vector_kernels.cpp), and the power rows that chunks
// of that size read.
constexpr int chunk_limbs = 6;
constexpr int power_rows = max_scan_limbs <= chunk_limbs ? max_scan_limbs - 1 : chunk_limbs;
constexpr int block_size = 512;  // primes between two checks of n < p^2
constexpr int group_size = 16;
static_assert(block_size % group_size == 0, "a group never straddles two blocks");
// The table is unpacked and its rows built a block at a time, as far as
// numbers reach. The last block is padded with copies of the last prime:
// its last group reads past the last prime, and its extra results are
// ignored.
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

}  // namespace primesplit
