// Shared parts of the fuzz targets: running a solver in the process on the
// fuzzer's bytes, and checking the reports it prints with decimal arithmetic
// of its own, independent of the digit buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "in_process.h"

// Each target defines it; libFuzzer or the replay main calls it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace primesplit::fuzz {

// Runs solve with data as its standard input, capturing what it writes.
CapturedRun run_solver(int (*solve)(), const std::uint8_t* data, std::size_t size);

// A failed property ends the process with a message, so that libFuzzer
// keeps the input as a finding.
void require(bool holds, const char* property, std::string_view detail = {});

// The status is 0 or 100, and standard error holds the input error message
// exactly when it is 100.
void check_status(const CapturedRun& run);

// Checks every report in out: its form, its factors prime and increasing,
// its tail free of them, and the factor line multiplying out to the header
// number. Returns the header numbers as printed.
std::vector<std::string> check_reports(std::string_view out);

// The text as a C string sees it: up to its first NUL.
std::string c_string(const std::uint8_t* data, std::size_t size);

}  // namespace primesplit::fuzz
