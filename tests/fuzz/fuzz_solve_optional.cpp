// Fuzz target: the big-number solver over arbitrary standard-input bytes.
// Besides the shared report checks, a model of the line rules predicts which
// numbers get a report and how the run ends, and the run without the stop
// at a proven prime rest must print the same bytes.
#include <string>
#include <string_view>
#include <vector>

#include "digits.h"
#include "fuzz_support.h"
#include "solver.h"
#include "status.h"
#include "trial_division.h"

namespace {

struct Prediction {
  int status = primesplit::status::invalid_input;
  std::vector<std::string> numbers;
};

// Lines of 1 to 100 ASCII digits and a newline each get a report, until a
// line of zeros ends the run with 0; anything else ends it with 100.
Prediction predict(std::string_view input) {
  Prediction prediction;
  for (;;) {
    const std::size_t digits = input.find_first_not_of("0123456789");
    if (digits == 0 || digits > primesplit::digit_capacity || digits == std::string_view::npos ||
        input[digits] != '\n')
      return prediction;
    const std::string_view line = input.substr(0, digits);
    if (line.find_first_not_of('0') == std::string_view::npos) {
      prediction.status = primesplit::status::success;
      return prediction;
    }
    prediction.numbers.emplace_back(line);
    input.remove_prefix(digits + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace primesplit::fuzz;
  const primesplit::CapturedRun run = run_solver(primesplit::solve_optional, data, size);
  check_status(run);
  const std::vector<std::string> numbers = check_reports(run.out);
  const Prediction expected = predict({reinterpret_cast<const char*>(data), size});
  require(run.status == expected.status, "the run ends as the line rules say", run.out);
  require(numbers == expected.numbers, "every valid line before the end gets its report", run.out);
  primesplit::use_prime_rest_stop(false);
  const primesplit::CapturedRun full_scan = run_solver(primesplit::solve_optional, data, size);
  primesplit::use_prime_rest_stop(true);
  require(full_scan.out == run.out && full_scan.err == run.err && full_scan.status == run.status,
          "the stop at a proven prime rest changes no byte", run.out);
  return 0;
}
