#include "cli/grade_programs.h"

#include <unistd.h>

#include <cstdio>

#include "cli/class_workers.h"
#include "cli/resolve_program.h"
#include "cli/worker_wire.h"
#include "run/choose_isolation.h"
#include "run/run_program.h"
#include "run/run_uids.h"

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
          options.tests_dir.empty()};
}

IsolationRequest isolation_request(const Options& options, uid_t uid) {
  return {options.no_sandbox, options.tests_dir, options.ro_binds, options.memory_mib, uid};
}

// Run by root: a uid of --uid-range for each of count programs graded at
// once, each uid in use said on the way. Otherwise each is 0: the tool's
// own user.
bool claim_uids(const Options& options, std::size_t count, std::vector<uid_t>& uids, Error& error) {
  uids.assign(count, 0);
  if (geteuid() != 0) return true;
  std::vector<std::string> notes;
  std::string why;
  bool claimed = claim_run_uids(options.uid_range, count, uids, notes, why);
  for (const std::string& note : notes)
    std::fprintf(stderr, "primesplit-compare: %s\n", note.c_str());
  if (!claimed) error = setup_error(why);
  return claimed;
}

// One program in its sandbox (or contained without one), in the process
// that grades it, as uid when the tool is root.
bool grade_isolated(const Options& options, const std::string& program,
                    const std::string& reference, uid_t uid, AnsweredCases& cases,
                    Reporter& reporter, ProgramResult& result, Error& error) {
  Sandbox sandbox;
  GradeOptions grading = grade_options(options, reference);
  return isolate(isolation_request(options, uid), program, sandbox, grading.isolation, error) &&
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
                            const std::string& reference, uid_t uid, AnsweredCases& cases) {
  become_worker();
  SilentReporter silent;
  ProgramResult result;
  Error error;
  if (grade_isolated(options, program, reference, uid, cases, silent, result, error))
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
  unsigned jobs = options.jobs ? options.jobs : processor_count();
  if (jobs > programs.size()) jobs = static_cast<unsigned>(programs.size());
  std::vector<uid_t> uids;
  if (!claim_uids(options, jobs, uids, error)) return false;
  // A sandbox that cannot be made here is the class's set-up error, said
  // once; without one there is nothing to find out.
  for (std::size_t i = 0; i < programs.size() && !options.no_sandbox; ++i) {
    if (!unrunnable[i].empty()) continue;
    Sandbox sandbox;
    Isolation isolation;
    if (!isolate(isolation_request(options, uids[0]), programs[i], sandbox, isolation, error))
      return false;
    break;
  }
  auto work = [&](std::size_t i, unsigned slot) {
    if (!unrunnable[i].empty()) return encode_result(not_graded(cases, {}, unrunnable[i]));
    return grade_in_worker(options, programs[i], reference, uids[slot], cases);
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
    replay(reporter, {programs[i], reference, cases.size(), options.seconds}, result);
  };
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
  std::vector<uid_t> uids;
  if (runnable && !claim_uids(options, 1, uids, error)) return false;
  if (runnable &&
      grade_isolated(options, program, reference, uids[0], cases, reporter, result, error)) {
    outcome.any_failed = tally(result).failed > 0;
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
