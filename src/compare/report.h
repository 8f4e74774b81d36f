// Writes the results of a run as text for a student, as TAP or as JUnit XML
// for an autograder, and ends with the timing summary and "N passed, M failed".
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "explain.h"

enum class Format { text, tap, junit };

struct CheckRecord {
  std::string name;
  bool run = true;  // false: skipped after the first failure
  Verdict verdict;
  std::vector<std::string> notes;  // after the verdict's details: where the input is
  double yours_seconds = 0;
  double reference_seconds = 0;
};

struct Report {
  Format format = Format::text;
  bool colour = false;    // ANSI colours on standard output
  bool progress = false;  // dots on standard error
  std::string program;
  std::size_t total = 0;
  std::vector<CheckRecord> records;
  double yours_cpu_seconds = 0;
  long yours_peak_kib = 0;
};

void report_start(Report& report);
void report_check(Report& report, CheckRecord record);
// Ends the report; returns the number of failed checks.
std::size_t report_end(Report& report);
// A setup error in the middle of a run.
void report_abort(Report& report, const std::string& message);

// Where the ratio of the program's time to primesplit's makes the summary warn.
inline constexpr double slow_ratio = 100;
// Times below this are start-up noise and warn about nothing.
inline constexpr double slow_floor_seconds = 0.1;
