#include "cli/grade_programs.h"

#include "cli/class_workers.h"
#include "cli/resolve_program.h"
#include "cli/worker_wire.h"
#include "run/choose_isolation.h"
#include "run/run_program.h"

namespace {

// A program resolved and checked not to be the reference; its error when not.
bool runnable_program(const std::string& given, const std::string& reference, std::string& program,
                      Error& error) {
  return resolve_program(given, program, error) &&
         differs_from_reference(given, program, reference, error);
}

GradeOptions grade_options(const Options& options, const std::string& reference) {
  return {options.seconds,
          options.keep_going || options.grades_everything(),
          reference,
          options.memory_mib,
          {},
          options.max_timeouts,
          options.tests_dir.empty(),
          options.wall_seconds,
          options.max_processes};
}

// The line on standard error for a program some of whose checks the
// machine was too busy to grade.
void note_too_busy(const std::string& program, const ProgramResult& result,
                   GradingOutcome& outcome) {
  std::size_t count = too_busy_count(result);
  if (count == 0) return;
  outcome.too_busy.push_back(program + ": " + std::to_string(count) +
                             (count == 1 ? " check" : " checks") +
                             " not graded: the machine was too busy; grade it again on a "
                             "quieter machine");
}

IsolationRequest isolation_request(const Options& options) {
  return {options.no_sandbox, options.tests_dir, options.ro_binds, options.memory_mib};
}

// One program in its sandbox (or contained without one), in the process
// that grades it.
bool grade_isolated(const Options& options, const std::string& program,
                    const std::string& reference, AnsweredCases& cases, Reporter& reporter,
                    ProgramResult& result, Error& error) {
  Sandbox sandbox;
  GradeOptions grading = grade_options(options, reference);
  return isolate(isolation_request(options), program, sandbox, grading.isolation, error) &&
         grade(program, cases, grading, reporter, result, error);
}

// Nothing of a worker's grading is shown as it happens: the parent reports
// its results when the program's turn comes.
class SilentReporter final : public Reporter {
 public:
  void program_end(const ProgramRun&, const ProgramResult&) override {}
};

// A program that could not be graded: the cases it did not reach are not
// run, for that reason.
ProgramResult not_graded(const AnsweredCases& cases, ProgramResult partial, std::string why) {
  partial.error = std::move(why);
  for (std::size_t i = partial.records.size(); i < cases.size(); ++i) {
    CaseRecord record;
    record.name = cases.name(i);
    record.run = false;
    record.why_not_run = "not run: the program could not be graded";
    partial.records.push_back(std::move(record));
  }
  return partial;
}

// One program of a class, in its worker: the encoded result, or nothing
// when stopped.
std::string grade_in_worker(const Options& options, const std::string& program,
                            const std::string& reference, AnsweredCases& cases) {
  become_worker();
  SilentReporter silent;
  ProgramResult result;
  Error error;
  if (grade_isolated(options, program, reference, cases, silent, result, error))
    return encode_result(result);
  if (error.kind == ErrorKind::stopped) return "";
  return encode_result(not_graded(cases, std::move(result), error.message));
}

// Hands a program's results to the reporter as grade would have.
void replay(Reporter& reporter, const ProgramRun& run, const ProgramResult& result) {
  reporter.program_begin(run);
  for (std::size_t i = 0; i < result.records.size(); ++i)
    reporter.case_graded(result.records[i], i + 1);
  reporter.program_end(run, result);
}

}  // namespace

bool grade_class(const Options& options, const std::string& reference, AnsweredCases& cases,
                 Reporter& reporter, GradingOutcome& outcome, Error& error) {
  std::vector<std::string> programs(options.programs.size()), unrunnable(programs.size());
  for (std::size_t i = 0; i < programs.size(); ++i) {
    Error why;
    if (runnable_program(options.programs[i], reference, programs[i], why)) continue;
    unrunnable[i] = why.message;
    programs[i] = options.programs[i];  // named as given, not as last looked for in PATH
  }
  // A sandbox that cannot be made here is the class's set-up error, said once.
  for (std::size_t i = 0; i < programs.size(); ++i) {
    if (!unrunnable[i].empty()) continue;
    Sandbox sandbox;
    Isolation isolation;
    if (!isolate(isolation_request(options), programs[i], sandbox, isolation, error)) return false;
    break;
  }
  auto work = [&](std::size_t i) {
    if (!unrunnable[i].empty()) return encode_result(not_graded(cases, {}, unrunnable[i]));
    return grade_in_worker(options, programs[i], reference, cases);
  };
  auto deliver = [&](std::size_t i, WorkerResult worker) {
    ProgramResult result;
    if (!worker.complete)
      result = not_graded(cases, {}, worker.failure);
    else if (!decode_result(worker.bytes, result))
      result = not_graded(cases, {}, "the worker grading it sent results that cannot be read");
    if (!result.error.empty()) {
      outcome.not_graded.push_back(programs[i] + " not graded: " + result.error);
    }
    outcome.any_failed = outcome.any_failed || tally(result).failed > 0;
    note_too_busy(programs[i], result, outcome);
    replay(reporter, {programs[i], reference, cases.size(), options.seconds}, result);
  };
  unsigned jobs = options.jobs ? options.jobs : processor_count();
  std::string system_error;
  switch (run_workers(programs.size(), jobs, work, deliver, system_error)) {
    case ClassEnd::done:
      return true;
    case ClassEnd::stopped:
      error = {ErrorKind::stopped, ""};
      return false;
    case ClassEnd::failed:
      break;
  }
  error = setup_error(system_error);
  return false;
}

bool grade_one(const Options& options, const std::string& reference, AnsweredCases& cases,
               Reporter& reporter, Reporter& entries, GradingOutcome& outcome, Error& error) {
  std::string program;
  ProgramResult result;
  bool runnable = runnable_program(options.programs[0], reference, program, error);
  if (runnable && grade_isolated(options, program, reference, cases, reporter, result, error)) {
    outcome.any_failed = tally(result).failed > 0;
    note_too_busy(program, result, outcome);
    return true;
  }
  if (error.kind == ErrorKind::stopped || !options.grades_everything()) return false;
  ProgramRun run{runnable ? program : options.programs[0], reference, cases.size(),
                 options.seconds};
  outcome.not_graded.push_back(run.program + " not graded: " + error.message);
  outcome.first_error = error;
  replay(entries, run, not_graded(cases, std::move(result), error.message));
  return true;
}
