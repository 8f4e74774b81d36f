// TAP for an autograder: the plan, one line per case, the explanation and
// the summary as diagnostics.
#include <cstdio>

#include "report/reporter.h"

namespace {

// A case of a test set may be named anything; "#" would start a directive.
std::string tap_name(const std::string& name) {
  std::string escaped;
  for (char c : name) escaped += c == '#' ? std::string("\\#") : std::string(1, c);
  return escaped;
}

void print_diagnostics(const CaseRecord& record) {
  std::printf("# %s\n", record.verdict.words.c_str());
  for (const Detail& detail : record.verdict.details) std::printf("#   %s\n", detail.text.c_str());
  for (const std::string& line : record.notes) std::printf("#   %s\n", line.c_str());
}

class TapReporter final : public Reporter {
 public:
  void start() override {}

  void program_begin(const ProgramRun& run) override { std::printf("1..%zu\n", run.case_count); }

  void case_graded(const CaseRecord& record, std::size_t number) override {
    std::string name = tap_name(record.name);
    if (!record.run)
      std::printf("ok %zu - %s # SKIP %s\n", number, name.c_str(), record.why_not_run.c_str());
    else
      std::printf("%s %zu - %s\n", record.verdict.passed() ? "ok" : "not ok", number, name.c_str());
    if (record.run && !record.verdict.passed()) print_diagnostics(record);
    std::fflush(stdout);
  }

  void program_end(const ProgramRun& run, const ProgramResult& result) override {
    for (const std::string& line : summary_lines(run, result)) std::printf("# %s\n", line.c_str());
    std::printf("# %s\n", tally_line(tally(result)).c_str());
  }

  void end() override {}

  void abort(const std::string& message) override {
    std::printf("Bail out! %s\n", message.c_str());
  }
};

}  // namespace

std::unique_ptr<Reporter> make_tap_reporter() { return std::make_unique<TapReporter>(); }
