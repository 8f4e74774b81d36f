// Fuzz target: the smoothness test over arbitrary text, checked against
// trial division in 128-bit arithmetic wherever the digit run fits it.
#include <cstring>
#include <string_view>

#include "fuzz_support.h"
#include "generator.h"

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
// 999999 leaves the cofactor, which keeps the typed leading zeros only if
// nothing divided.
int expected_result(std::string_view run) {
  Wide value = 0;
  for (const char digit : run) value = value * 10 + static_cast<Wide>(digit - '0');
  if (value == 0) return 13;
  Wide cofactor = value;
  for (Wide divisor = 2; divisor <= 999999 && divisor * divisor <= cofactor; ++divisor)
    while (cofactor % divisor == 0) cofactor /= divisor;
  // Left with a prime that trial division reaches later.
  if (cofactor > 1 && cofactor <= 999999) cofactor = 1;
  const std::size_t digits = cofactor == value ? run.size() : decimal_length(cofactor);
  if (digits > 7) return 102;
  return cofactor > 1000000 ? 103 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using primesplit::fuzz::require;
  const std::string text = primesplit::fuzz::c_string(data, size);
  const std::string_view run(text.c_str(), std::strspn(text.c_str(), "0123456789"));
  const int result = primesplit::test(text.c_str());
  if (run.empty() || run.size() > 100)
    require(result == 100, "no leading run of 1 to 100 digits is refused", text);
  else if (run.find_first_not_of('0') == std::string_view::npos)
    require(result == 13, "zero is its own case", text);
  else if (run.size() <= wide_digits)
    require(result == expected_result(run), "the cofactor is classified as trial division says",
            text);
  else
    require(result == 0 || result == 102 || result == 103, "a number is classified", text);
  return 0;
}
