// The scan's vector kernels, one per limb count, and the table's fill
// routines, on the two-lane portable path or the four-lane AVX2 path.
#pragma once

#include "divisor_layout.h"

namespace primesplit {

// n regrouped into 28-bit limbs, as doubles for the scan.
struct ScanLimbs {
  double limb[max_scan_limbs];
  int size;
};

// The first k in [begin, end) of the block whose prime divides n, where n
// has exactly the kernel's number of scan limbs, or end.
using FindDivisor = int (*)(const ScanLimbs&, const Block&, int, int);

// Index 0 is unused: a number has at least one limb.
struct Kernels {
  FindDivisor find[max_scan_limbs + 1];
  void (*fill_reciprocals)(const Block&);
  void (*fill_rows)(const Block&, int, int);
};

// The kernels of the two-lane path, which processors without AVX2 take.
Kernels portable_path_kernels();

// The kernels of the fastest path the processor has.
Kernels choose_kernels();

// The kernels in use, the fastest path's from the start.
extern Kernels chosen_kernels;

inline const Kernels& kernels() { return chosen_kernels; }

}  // namespace primesplit
