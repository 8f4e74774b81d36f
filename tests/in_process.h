// Running the program's functions inside the test process, with a given
// standard input and with what they write captured; and reading what they
// leave behind. Shared by the unit tests, the fuzz targets and the
// benchmark.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace primesplit {

// Makes input the whole of standard input, from now until the next call,
// discarding whatever was buffered or pushed back before.
void use_as_stdin(std::string_view input);

struct CapturedRun {
  int status;
  std::string out;
  std::string err;
};

// Runs body (a solver, a generator, any step) with input as its standard
// input, and captures what it writes to standard output and standard error.
CapturedRun run_captured(const std::function<int()>& body, std::string_view input = {});

// The number in the digit buffer as a person reads it, most significant
// digit first, leading zeros too.
std::string shown(const int* digits);

// Whether some report shows a cofactor that trial division left: a factor
// line that is or ends with the tail "1 x N".
bool has_tail(std::string_view reports);

}  // namespace primesplit
