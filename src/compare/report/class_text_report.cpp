// The text report of a class run: one line per program, as each program's
// turn comes, then the total over every program. The cases' explanations
// are in the JUnit, JSON or single-program reports.
#include <cstdio>

#include "grade/wording.h"
#include "report/reporter.h"

namespace {

// The program's path escaped: a name with a line end or an escape sequence
// would write a forged line.
std::string program_line(const ProgramRun& run, const ProgramResult& result) {
  std::string program = escaped(run.program);
  if (!result.error.empty()) return program + ": not graded: " + result.error;
  Tally counts = tally(result);
  std::string line = program + ": " + tally_line(counts);
  if (counts.not_run > 0) line += ", " + std::to_string(counts.not_run) + " not run";
  if (const CaseRecord* failure = first_failure(result))
    line += " (first failure: " + failure->name + ", " + failure->verdict.words + ")";
  return line;
}

class ClassTextReporter final : public Reporter {
 public:
  void program_end(const ProgramRun& run, const ProgramResult& result) override {
    std::printf("%s\n", program_line(run, result).c_str());
    std::fflush(stdout);
    Tally counts = tally(result);
    total_ += counts;
  }

  void end() override {
    if (total_.not_run > 0)
      std::printf("%zu %s not run\n", total_.not_run, total_.not_run == 1 ? "check" : "checks");
    std::printf("%s\n", tally_line(total_).c_str());
  }

 private:
  Tally total_;
};

}  // namespace

std::unique_ptr<Reporter> make_class_text_reporter() {
  return std::make_unique<ClassTextReporter>();
}
