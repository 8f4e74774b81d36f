// The divisor table: the primes below the divisor bound, their reciprocals
// and the rows of powers of 2^28 mod each, which the scan of
// vector_kernels.h reads.
//
// The table is built a block of 512 primes at a time, when a number first
// reaches the block, so that a process pays only for what its numbers read.
// The primes are unpacked from the committed gaps (primes.h), their
// reciprocals computed with them, and each row of powers only when a number
// first needs it (vector_kernels.cpp computes them). The first block is
// static; the others are allocated when a number first reaches them, in two
// huge pages on Linux, so that their first touch costs two page faults
// instead of hundreds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "divisor_layout.h"
#include "primes.h"

namespace primesplit {

using HeapColumns = Columns<std::size_t{block_count - 1} * block_size>;

// What is built of the table so far. One object, divisor_table, defined in
// divisor_table.cpp; the scan reads it at every block, through
// prepare_block below.
struct DivisorTable {
  // The first block is static: it is all that small numbers (below 3671^2)
  // read, and needs no allocation. The others are on the heap, allocated
  // when a number first reaches them, through the checked allocation:
  // mapped with the program, as a static array, they would make a tight
  // address-space limit fail in the C library's start-up, before main can
  // report the allocation error.
  alignas(64) Columns<block_size> first_block = {};
  HeapColumns* heap_columns = nullptr;
  // The blocks whose primes and reciprocals are in place: always a prefix,
  // since every scan starts at the first prime.
  int blocks_unpacked = 0;
  // How many power rows each block has; a number of L scan limbs needs L - 1.
  unsigned char rows_built[block_count] = {};
};

extern DivisorTable divisor_table;

inline Block block_at(int block) {
  return block == 0 ? block_of(divisor_table.first_block, 0)
                    : block_of(*divisor_table.heap_columns, (block - 1) * block_size);
}

// The block's primes and reciprocals, the heap columns allocated first if
// it is the first block there.
void unpack_block(int block);

// The block's power rows from its rows_built to needed - 1.
void build_rows(const Block& prepared, int block, int needed);

// Everything a number of `limbs` scan limbs reads in the block, built on
// first need: a run of short numbers never pays for the blocks they do not
// reach or for the rows of long numbers. Inline, as the scan's own loop
// checks it at every block; the building is out of line.
inline Block prepare_block(int block, int limbs) {
  while (divisor_table.blocks_unpacked <= block) unpack_block(divisor_table.blocks_unpacked++);
  const Block prepared = block_at(block);
  const int needed = std::min(limbs - 1, power_rows);
  if (needed > divisor_table.rows_built[block]) build_rows(prepared, block, needed);
  return prepared;
}

}  // namespace primesplit
