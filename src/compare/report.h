// The reports of a run: one Reporter per format (text for a student, TAP
// or JUnit XML for an autograder), each in a file of its own, told of each
// program and each case as they are graded.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "verdict.h"

enum class Format { text, tap, junit };

struct ReportSettings {
  Format format = Format::text;
  bool colour = false;    // ANSI colours on standard output; text only
  bool progress = false;  // progress on standard error; text only
};

struct CaseRecord {
  std::string name;
  bool run = true;  // false: not run, after the first failure
  Verdict verdict;
  std::vector<std::string> notes;  // after the verdict's details: where the input is
  double yours_seconds = 0;
  double reference_seconds = 0;
};

// What a program is graded against, as a report names it.
struct ProgramRun {
  std::string program;
  std::string reference;  // the primesplit beside this tool, or ""
  std::size_t case_count = 0;
  double limit_seconds = 0;
};

// The results of one program's run, in the order of its cases.
struct ProgramResult {
  std::vector<CaseRecord> records;
  double yours_cpu_seconds = 0;
  long yours_peak_kib = 0;
};

struct Tally {
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t not_run = 0;
};

Tally tally(const ProgramResult& result);

class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void start() = 0;
  virtual void program_begin(const ProgramRun& run) = 0;
  // number counts the program's cases from 1.
  virtual void case_graded(const CaseRecord& record, std::size_t number) = 0;
  virtual void program_end(const ProgramRun& run, const ProgramResult& result) = 0;
  virtual void end() = 0;
  // A set-up error in the middle of a program's run; nothing more follows.
  virtual void abort(const std::string& message) = 0;
};

std::unique_ptr<Reporter> make_reporter(const ReportSettings& settings);
std::unique_ptr<Reporter> make_text_reporter(const ReportSettings& settings);
std::unique_ptr<Reporter> make_tap_reporter();
std::unique_ptr<Reporter> make_junit_reporter();

// Shared by the formats: why cases were not run, the timing lines and the
// skipped line of the summary, and the last line, "N passed, M failed".
extern const char* const not_run_reason;
std::vector<std::string> summary_lines(const ProgramResult& result);
std::string tally_line(const Tally& counts);

// Where the ratio of the program's time to primesplit's makes the summary warn.
inline constexpr double slow_ratio = 100;
// Times below this are start-up noise and warn about nothing.
inline constexpr double slow_floor_seconds = 0.1;
