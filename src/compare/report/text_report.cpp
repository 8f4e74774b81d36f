// The report for a student on a terminal or in a file: each failure with
// its explanation, the summary and "N passed, M failed"; progress dots on
// standard error when it is a terminal, colour when standard output is.
#include <cstdio>

#include "grade/wording.h"
#include "report/reporter.h"

namespace {

constexpr const char* reset = "\033[0m";

const char* tone_colour(Tone tone) {
  switch (tone) {
    case Tone::expected:
      return "\033[32m";
    case Tone::yours:
      return "\033[31m";
    case Tone::marker:
      return "\033[1m";
    case Tone::plain:
      break;
  }
  return nullptr;
}

class TextReporter final : public Reporter {
 public:
  explicit TextReporter(const ReportSettings& settings) : settings_(settings) {}

  void start() override {}

  void program_begin(const ProgramRun& run) override {
    if (settings_.progress)
      std::fprintf(stderr,
                   "primesplit-compare: checking %s against %s: %zu checks, time limit %g s\n",
                   escaped(run.program).c_str(), escaped(run.reference).c_str(), run.case_count,
                   run.limit_seconds);
  }

  void case_graded(const CaseRecord& record, std::size_t) override {
    // A dot for each check run; those not run after a failure get none.
    if (settings_.progress && record.run) std::fputs(record.verdict.passed() ? "." : "F\n", stderr);
    if (record.run && !record.verdict.passed()) print_failure(record);
    std::fflush(stdout);
  }

  void program_end(const ProgramRun& run, const ProgramResult& result) override {
    if (settings_.progress) std::fputs("\n", stderr);
    for (const std::string& line : summary_lines(run, result)) std::printf("%s\n", line.c_str());
    std::printf("%s\n", tally_line(tally(result)).c_str());
  }

  void end() override {}

  void abort(const std::string&) override {
    if (settings_.progress) std::fputs("\n", stderr);
  }

 private:
  std::string painted(const Detail& detail) const {
    const char* colour = tone_colour(detail.tone);
    if (!settings_.colour || !colour) return detail.text;
    std::size_t indent = detail.text.find_first_not_of(' ');
    if (indent == std::string::npos) indent = detail.text.size();
    return detail.text.substr(0, indent) + colour + detail.text.substr(indent) + reset;
  }

  void print_failure(const CaseRecord& record) const {
    std::printf("%s %s: %s\n", settings_.colour ? "\033[1;31mFAIL\033[0m" : "FAIL",
                record.name.c_str(), record.verdict.words.c_str());
    for (const Detail& detail : record.verdict.details)
      std::printf("    %s\n", painted(detail).c_str());
    for (const std::string& line : record.notes) std::printf("    %s\n", line.c_str());
  }

  ReportSettings settings_;
};

}  // namespace

std::unique_ptr<Reporter> make_text_reporter(const ReportSettings& settings) {
  return std::make_unique<TextReporter>(settings);
}
