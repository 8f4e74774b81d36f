#include "grade.h"

#include "explain.h"
#include "files.h"
#include "process.h"

namespace {

constexpr std::size_t mebibyte = 1 << 20;

// Where the student finds a failing case's input.
std::string input_note(const Answered& answered) {
  if (!answered.input_path.empty()) return "input: " + answered.input_path + " (no copy saved)";
  SavedInput saved;
  std::string error;
  if (!save_input(answered.named.name, answered.named.input, saved, error))
    return "the input could not be saved: " + error;
  return "input saved to " + saved.path + (saved.by_earlier_run ? " (by an earlier run)" : "");
}

// The program cannot be started: no verdict, a set-up error.
bool cannot_run(const std::string& program, const std::string& reason, Reporter& reporter,
                Error& error) {
  reporter.abort("cannot run " + program);
  error = setup_error("cannot run " + program + ": " + reason);
  return false;
}

}  // namespace

bool grade(const std::string& program, AnsweredCases& cases, const GradeOptions& options,
           Reporter& reporter, ProgramResult& result, Error& error) {
  ProgramRun run{program, options.reference, cases.size(), options.limit_seconds};
  reporter.program_begin(run);
  std::string why_not_run;  // set when the rest is not run
  std::size_t timeouts = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    CaseRecord record;
    record.name = cases.name(i);
    if (!why_not_run.empty()) {
      record.run = false;
      record.why_not_run = why_not_run;
      result.records.push_back(std::move(record));
      reporter.case_graded(result.records.back(), i + 1);
      continue;
    }
    Answered answered;
    if (!cases.answer(i, answered, error)) return false;
    const Expected& expected = answered.expected;
    RunLimits limits{options.limit_seconds, expected.out.size() + mebibyte,
                     expected.err.size() + mebibyte, options.memory_mib * 1024, options.isolation};
    RunResult yours;
    std::string system_error;
    if (!run_program(program, answered.named.input, limits, yours, system_error))
      return cannot_run(program, system_error, reporter, error);
    if (stop_signal()) {
      error = stopped_error();
      return false;
    }
    if (yours.ending == Ending::exec_failed)
      return cannot_run(program, error_text(yours.exec_errno), reporter, error);
    if (yours.ending == Ending::sandbox_failure)  // not the program's doing: no verdict
      return cannot_run(program, "the sandbox " + yours.sandbox_error, reporter, error);
    record.verdict = explain(answered.named, expected, yours, limits);
    record.yours_seconds = yours.wall_seconds;
    record.reference_seconds = expected.seconds;
    record.yours_peak_kib = yours.peak_kib;
    result.yours_cpu_seconds += yours.cpu_seconds;
    if (yours.peak_kib > result.yours_peak_kib) result.yours_peak_kib = yours.peak_kib;
    if (!record.verdict.passed()) {
      record.notes.push_back(input_note(answered));
      if (!options.keep_going) why_not_run = not_run_reason;
    }
    // A program that hangs would cost the time limit on every case left.
    if (record.verdict.kind == Kind::timed_out && ++timeouts == options.max_timeouts &&
        why_not_run.empty())
      why_not_run = timeouts_reason(timeouts);
    result.records.push_back(std::move(record));
    reporter.case_graded(result.records.back(), i + 1);
  }
  reporter.program_end(run, result);
  return true;
}
