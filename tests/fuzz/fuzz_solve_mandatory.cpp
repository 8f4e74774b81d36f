// Fuzz target: the fixed-width solver over arbitrary standard-input bytes.
// Its input is whatever %lld accepts, so the checks are the shared ones and
// the form of its headers.
#include <string>

#include "fuzz_support.h"
#include "solver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace primesplit::fuzz;
  const primesplit::CapturedRun run = run_solver(primesplit::solve_mandatory, data, size);
  check_status(run);
  for (const std::string& number : check_reports(run.out)) {
    const bool fits =
        number.size() < 19 || (number.size() == 19 && number <= "9223372036854775807");
    require(number[0] != '0' && fits, "a header shows a positive 64-bit value as %lld prints it",
            number);
  }
  return 0;
}
