// The gradebook's rows, one per program as its run ends; main writes them
// out when the class is graded, so that the file is whole or not there.
#include "report/gradebook_csv.h"
#include "report/reporter.h"

namespace {

GradebookRow gradebook_row(const ProgramRun& run, const ProgramResult& result) {
  Tally counts = tally(result);
  GradebookRow row{run.program,
                   counts.passed,
                   counts.failed,
                   counts.not_run,
                   "",
                   "",
                   0,
                   static_cast<double>(result.yours_peak_kib) / 1024};
  for (const CaseRecord& record : result.records) row.seconds += record.yours_seconds;
  if (const CaseRecord* failure = first_failure(result)) {
    row.first_failed_case = failure->name;
    row.first_failure_kind = kind_identifier(failure->verdict.kind);
  } else if (!result.error.empty()) {
    row.first_failure_kind = not_graded_identifier;
  }
  return row;
}

class GradebookReporter final : public Reporter {
 public:
  explicit GradebookReporter(std::vector<GradebookRow>& rows) : rows_(rows) {}

  void program_end(const ProgramRun& run, const ProgramResult& result) override {
    rows_.push_back(gradebook_row(run, result));
  }

 private:
  std::vector<GradebookRow>& rows_;
};

}  // namespace

std::unique_ptr<Reporter> make_gradebook_reporter(std::vector<GradebookRow>& rows) {
  return std::make_unique<GradebookReporter>(rows);
}
