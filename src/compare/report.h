// The reports of a run: one Reporter per format (text for a student, TAP,
// JUnit XML or JSON for an autograder, a gradebook for a class), each in a
// file of its own, told of each program and each case as they are graded.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "verdict.h"

enum class Format { text, tap, junit, json };

struct ReportSettings {
  Format format = Format::text;
  bool colour = false;    // ANSI colours on standard output; text only
  bool progress = false;  // progress on standard error; text only
  bool several = false;   // a class run: the text and JUnit reports of several programs
};

// Why cases were not run, when the run stopped at the first failure.
extern const char* const not_run_reason;

struct CaseRecord {
  std::string name;
  bool run = true;  // false: not run, for the reason below
  Verdict verdict;
  std::vector<std::string> notes;  // after the verdict's details: where the input is
  double yours_seconds = 0;
  double reference_seconds = 0;
  long yours_peak_kib = 0;
  std::string why_not_run = not_run_reason;  // "not run: ..."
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
  std::string error;  // when not empty, why the program could not be graded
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

// Adds counts into sum, for the totals over several programs.
inline Tally& operator+=(Tally& sum, const Tally& counts) {
  sum.passed += counts.passed;
  sum.failed += counts.failed;
  sum.not_run += counts.not_run;
  return sum;
}

// A report that is written only when a program or the run ends needs only
// those steps; the others do nothing unless overridden.
class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void start() {}
  virtual void program_begin(const ProgramRun&) {}
  // number counts the program's cases from 1.
  virtual void case_graded(const CaseRecord&, std::size_t /*number*/) {}
  virtual void program_end(const ProgramRun& run, const ProgramResult& result) = 0;
  virtual void end() {}
  // A set-up error in the middle of a program's run; nothing more follows.
  virtual void abort(const std::string&) {}
};

std::unique_ptr<Reporter> make_reporter(const ReportSettings& settings);
std::unique_ptr<Reporter> make_text_reporter(const ReportSettings& settings);
std::unique_ptr<Reporter> make_tap_reporter();
std::unique_ptr<Reporter> make_junit_reporter(bool several);
std::unique_ptr<Reporter> make_json_reporter();
std::unique_ptr<Reporter> make_class_text_reporter();

// Adds a gradebook row to rows for each program.
struct GradebookRow;
std::unique_ptr<Reporter> make_gradebook_reporter(std::vector<GradebookRow>& rows);

// The kind of a program that could not be graded, beside the verdicts'.
inline constexpr const char* not_graded_identifier = "not_graded";

// Tells each of the reporters in turn.
std::unique_ptr<Reporter> make_tee_reporter(std::vector<Reporter*> reporters);

// Shared by the formats: why cases were not run after time-outs, the
// timing lines and the skipped line of the summary, and the last line,
// "N passed, M failed".
std::string timeouts_reason(std::size_t timeouts);
// The case that failed first, or nullptr.
const CaseRecord* first_failure(const ProgramResult& result);
std::vector<std::string> summary_lines(const ProgramRun& run, const ProgramResult& result);
std::string tally_line(const Tally& counts);

// The share of the time limit past which the summary warns about a check.
inline constexpr double slow_share = 0.5;
