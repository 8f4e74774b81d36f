// The generator as `primesplit -generate` runs it, but seeded from its
// argument instead of the clock, so that the benchmark can time whole
// processes on chosen seeds. primesplit itself takes no seed: its users get
// no option that the homework's programs do not have.
//
//   primesplit_seeded_generator SEED
#include <cstdio>
#include <cstdlib>

#include "generator.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: primesplit_seeded_generator SEED\n", stderr);
    return 2;
  }
  std::srand(static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)));
  std::fputs("Generate a random instance for HW2b\n", stderr);
  primesplit::generate_optional();
  return std::fflush(stdout) == 0 ? 0 : 1;
}
