// The reports of a run: one Reporter (grade/results.h) per format (text for
// a student, TAP, JUnit XML or JSON for an autograder, a gradebook for a
// class), each in a file of its own, told of each program and each case as
// they are graded.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "grade/results.h"

enum class Format { text, tap, junit, json };

struct ReportSettings {
  Format format = Format::text;
  bool colour = false;    // ANSI colours on standard output; text only
  bool progress = false;  // progress on standard error; text only
  bool several = false;   // a class run: the text and JUnit reports of several programs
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

// Shared by the formats: the timing lines and the skipped line of the
// summary, and the last line, "N passed, M failed".
std::vector<std::string> summary_lines(const ProgramRun& run, const ProgramResult& result);
std::string tally_line(const Tally& counts);

// Length of the UTF-8 sequence that starts text[at], or 0 if it is not one
// (overlong, a surrogate, above U+10FFFF, cut short): JSON and XML carry
// only valid UTF-8.
std::size_t utf8_length(const std::string& text, std::size_t at);

// The share of the time limit past which the summary warns about a check.
inline constexpr double slow_share = 0.5;
