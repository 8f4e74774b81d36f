// Fuzz target: the smoothness test over arbitrary text, checked against
// trial division in 128-bit arithmetic wherever the digit run fits it.
#include <cstring>
#include <string_view>

#include "fuzz_support.h"
#include "generator.h"
#include "primes.h"
#include "status.h"

namespace {

__extension__ typedef unsigned __int128 Wide;

// 10^38 < 2^128.
constexpr std::size_t wide_digits = 38;

std::size_t decimal_length(Wide value) {
  std::size_t length = 1;
  for (; value >= 10; value /= 10) ++length;
  return length;
}

// What test says of a run of up to 38 digits: removing every divisor up to
// the largest leaves the cofactor, which keeps the typed leading zeros only if
// nothing divided.
int expected_result(std::string_view run) {
  Wide value = 0;
  for (const char digit : run) value = value * 10 + static_cast<Wide>(digit - '0');
  namespace status = primesplit::status;
  using primesplit::bound_digits, primesplit::divisor_bound, primesplit::largest_divisor;
  if (value == 0) return status::zero_candidate;
  Wide cofactor = value;
  for (Wide divisor = 2; divisor <= largest_divisor && divisor * divisor <= cofactor; ++divisor)
    while (cofactor % divisor == 0) cofactor /= divisor;
  // Left with a prime that trial division reaches later.
  if (cofactor > 1 && cofactor <= largest_divisor) cofactor = 1;
  const std::size_t digits = cofactor == value ? run.size() : decimal_length(cofactor);
  if (digits > bound_digits) return status::cofactor_too_long;
  return cofactor > divisor_bound ? status::cofactor_too_large : status::success;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using primesplit::fuzz::require;
  namespace status = primesplit::status;
  const std::string text = primesplit::fuzz::c_string(data, size);
  const std::string_view run(text.c_str(), std::strspn(text.c_str(), "0123456789"));
  const int result = primesplit::test(text.c_str());
  if (run.empty() || run.size() > 100)
    require(result == status::invalid_input, "no leading run of 1 to 100 digits is refused", text);
  else if (run.find_first_not_of('0') == std::string_view::npos)
    require(result == status::zero_candidate, "zero is its own case", text);
  else if (run.size() <= wide_digits)
    require(result == expected_result(run), "the cofactor is classified as trial division says",
            text);
  else
    require(result == status::success || result == status::cofactor_too_long ||
                result == status::cofactor_too_large,
            "a number is classified", text);
  return 0;
}
