// Fuzz target: parse over arbitrary text. The buffer has exactly the digit
// capacity, so that AddressSanitizer catches any write past it.
#include <cstring>
#include <memory>

#include "digits.h"
#include "fuzz_support.h"
#include "status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace primesplit;
  using fuzz::require;
  const std::string text = fuzz::c_string(data, size);
  // The span stops at the first character that is no digit, so "12abc" counts 2 and must still
  // load; only an empty or too long run is refused.
  const int run = static_cast<int>(std::strspn(text.c_str(), "0123456789"));
  const std::unique_ptr<int[]> digits(new int[digit_capacity]);
  // Neither outcome leaves -1, so the checks below prove that parse itself set the count, also on
  // refusal.
  digit_count = -1;
  const int result = parse(text.c_str(), digits.get());
  if (run == 0 || run > digit_capacity) {
    require(result == status::invalid_input && digit_count == 0,
            "no leading run of 1 to 100 digits is refused", text);
    return 0;
  }
  require(result == status::success && digit_count == run, "the leading digit run is loaded whole",
          text);
  const int* cells = digits.get();
  // The text is read backwards: for "123", cell 0 must hold 3 and cell 2 must hold 1.
  for (int cell = 0; cell < run; ++cell)
    require(cells[cell] == text[static_cast<std::size_t>(run - 1 - cell)] - '0',
            "the units digit is in cell 0 and the rest follow", text);
  return 0;
}
