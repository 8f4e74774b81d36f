// Building the divisor table: the heap columns' allocation, the blocks'
// primes and reciprocals, and their power rows.
#include "divisor_table.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "digits.h"
#include "primes.h"
#include "vector_kernels.h"

namespace primesplit {

// Nothing built and nothing allocated at start; set up before main runs,
// as a constant.
constinit DivisorTable divisor_table;

namespace {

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
  divisor_table.heap_columns = reinterpret_cast<HeapColumns*>((start + heap_alignment - 1) /
                                                              heap_alignment * heap_alignment);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  madvise(divisor_table.heap_columns, heap_bytes, MADV_HUGEPAGE);
#endif
}

}  // namespace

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

void build_rows(const Block& prepared, int block, int needed) {
  unsigned char& built = divisor_table.rows_built[block];
  kernels().fill_rows(prepared, built, needed);
  built = static_cast<unsigned char>(needed);
}

}  // namespace primesplit
