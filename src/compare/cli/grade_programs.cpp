#include "cli/grade_programs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/class_progress.h"
#include "cli/class_workers.h"
#include "cli/resolve_program.h"
#include "cli/worker_wire.h"
#include "run/choose_isolation.h"
#include "run/escaping.h"
#include "run/reference_copies.h"
#include "run/run_pool.h"
#include "run/run_program.h"
#include "run/run_uids.h"
#include "run/served_sandbox.h"

namespace {

// A program resolved and checked not to be the reference.
OrError<std::string> runnable_program(const std::string& given, const std::string& reference) {
  OrError<std::string> program = resolve_program(given);
  if (!program) return program;
  if (OrError<void> differs = differs_from_reference(given, *program, reference); !differs)
    return differs.error();
  return program;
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

// The copies of primesplit searched for once, here, for every program's
// sandbox: they lie where they lie whatever the program.
IsolationRequest isolation_request(const Options& options, const std::string& reference) {
  IsolationRequest request{options.no_sandbox, options.tests_dir, options.ro_binds,
                           options.memory_mib, options.env_names, {},
                           reference};
  if (!options.no_sandbox)
    request.reference_copies = find_reference_copies(reference, options.ro_binds);
  return request;
}

// The processors -j shares out, given or not.
unsigned job_budget(const Options& options) {
  return options.jobs ? options.jobs : processor_count();
}

// Run by root: a uid of --uid-range for each of count programs graded at
// once, each uid in use said on the way. Otherwise each is 0: the tool's
// own user.
OrError<std::vector<uid_t>> claim_uids(const Options& options, std::size_t count) {
  if (geteuid() != 0) return std::vector<uid_t>(count, 0);
  std::vector<std::string> notes;
  OrError<std::vector<uid_t>> uids = claim_run_uids(options.uid_range, count, notes);
  for (const std::string& note : notes)
    std::fprintf(stderr, "primesplit-compare: %s\n", note.c_str());
  return uids;
}

// One program in its sandbox (or contained without one), in the process
// that grades it, as request.uid when the tool is root, with up to checks_at_once of its checks
// running at once (beyond the first, only with a token where there are tokens): one runs here, as
// it always did; more run in a pool's processes.
OrError<void> grade_isolated(const Options& options, const IsolationRequest& request,
                             const SandboxProbe& probe, const std::string& program,
                             const std::string& reference, AnsweredCases& cases, Reporter& reporter,
                             ProgramResult& result, unsigned checks_at_once, Tokens tokens = {},
                             std::vector<uid_t> slot_uids = {}) {
  Sandbox sandbox;
  GradeOptions grading = grade_options(options, reference);
  OrError<Isolation> isolation = isolate(request, probe, program, sandbox);
  if (!isolation) return isolation.error();
  grading.isolation = *isolation;
  // A pool's slots each run as a uid of slot_uids; slots that found none
  // would share the program's, whose processes no run may then kill all of.
  grading.isolation.uid_shared = checks_at_once > 1;
  if (checks_at_once <= 1) {
    SerialRunner here;
    OrError<void> graded = grade(program, cases, grading, here, reporter, result);
    // The program's served sandbox, if its runs had one here, ends with them.
    end_served_sandbox();
    return graded;
  }
  RunPool pool(checks_at_once, grading.isolation, tokens, std::move(slot_uids));
  return grade(program, cases, grading, pool, reporter, result);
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
std::string grade_in_worker(const Options& options, const IsolationRequest& request,
                            const SandboxProbe& probe, const std::string& program,
                            const std::string& reference, AnsweredCases& cases,
                            unsigned checks_at_once, Tokens tokens, std::vector<uid_t> slot_uids) {
  become_worker();
  SilentReporter silent;
  ProgramResult result;
  OrError<void> graded = grade_isolated(options, request, probe, program, reference, cases, silent,
                                        result, checks_at_once, tokens, std::move(slot_uids));
  if (graded) return encode_result(result);
  if (graded.error().kind == ErrorKind::stopped) return "";
  return encode_result(not_graded(cases, std::move(result), graded.error().message));
}

void give_token(const Tokens& tokens) {
  char token = '+';
  if (write(tokens.give, &token, 1) != 1) {
    // Full, or gone: the class then runs with fewer checks at once.
  }
}

// A pipe holding count tokens, its read end non-blocking.
OrError<Pipe> token_pipe(std::size_t count) {
  int fds[2];
  if (pipe(fds) != 0)
    return setup_error(std::string("cannot make a pipe for the workers: ") + std::strerror(errno));
  Pipe tokens{Fd(fds[0]), Fd(fds[1])};
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  for (std::size_t i = 0; i < count; ++i) give_token({fds[0], fds[1]});
  return tokens;
}

// What a worker sent, or why it is not graded.
ProgramResult result_of(const AnsweredCases& cases, const WorkerResult& worker) {
  ProgramResult result;
  if (!worker.complete) return not_graded(cases, {}, worker.failure);
  if (!decode_result(worker.bytes, result))
    return not_graded(cases, {}, "the worker grading it sent results that cannot be read");
  return result;
}

// Hands a program's results to the reporter as grade would have.
void replay(Reporter& reporter, const ProgramRun& run, const ProgramResult& result) {
  reporter.program_begin(run);
  for (std::size_t i = 0; i < result.records.size(); ++i)
    reporter.case_graded(result.records[i], i + 1);
  reporter.program_end(run, result);
}

}  // namespace

OrError<void> grade_class(const Options& options, const std::string& reference,
                          AnsweredCases& cases, Reporter& reporter, GradingOutcome& outcome) {
  std::vector<std::string> programs(options.programs.size()), unrunnable(programs.size());
  for (std::size_t i = 0; i < programs.size(); ++i) {
    OrError<std::string> program = runnable_program(options.programs[i], reference);
    if (program) {
      programs[i] = std::move(*program);
      continue;
    }
    unrunnable[i] = program.error().message;
    programs[i] = options.programs[i];  // named as given, not as last looked for in PATH
  }
  // The sandbox probed once, here, for every worker; one that cannot be
  // made here is the class's set-up error, said once.
  unsigned jobs = job_budget(options);
  std::size_t workers = std::min<std::size_t>(jobs, programs.size());
  // As many uids for each worker as it may run checks at once.
  OrError<std::vector<uid_t>> uids = claim_uids(options, workers * jobs);
  if (!uids) return uids.error();
  SandboxProbe probe;
  IsolationRequest request = isolation_request(options, reference);
  request.uid = (*uids)[0];
  for (std::size_t i = 0; i < programs.size(); ++i) {
    if (!unrunnable[i].empty()) continue;
    OrError<SandboxProbe> probed = probe_isolation(request, programs[i]);
    if (!probed) return probed.error();
    probe = std::move(*probed);
    Sandbox sandbox;
    // Without a sandbox there is nothing to find out, and each program's
    // own trouble is its own.
    if (options.no_sandbox) break;
    if (OrError<Isolation> first = isolate(request, probe, programs[i], sandbox); !first)
      return first.error();
    break;
  }
  // The workers and their checks share the budget: as many workers as it
  // allows, each with one check at once, and the rest of it as tokens that
  // any worker takes for a check more while it runs; a worker that ends with
  // no program left to take its place leaves its own to the others.
  OrError<Pipe> budget = token_pipe(jobs - workers);
  if (!budget) return budget.error();
  Tokens tokens{budget->read.get(), budget->write.get()};
  // Each worker's program runs as the uid of its slot.
  auto work = [&](std::size_t i, unsigned slot) {
    if (!unrunnable[i].empty()) return encode_result(not_graded(cases, {}, unrunnable[i]));
    auto first = uids->begin() + static_cast<std::ptrdiff_t>(slot * jobs);
    std::vector<uid_t> mine(first, first + jobs);
    IsolationRequest own = request;
    own.uid = mine[0];
    return grade_in_worker(options, own, probe, programs[i], reference, cases, jobs, tokens,
                           std::move(mine));
  };
  ClassProgress progress(programs.size(), isatty(2));
  std::size_t ended = 0;
  auto finished = [&](std::size_t, const WorkerResult& worker) {
    if (++ended > programs.size() - workers) give_token(tokens);
    ProgramResult result = result_of(cases, worker);
    progress.graded(tally(result).failed > 0, !result.error.empty());
  };
  auto deliver = [&](std::size_t i, WorkerResult worker) {
    ProgramResult result = result_of(cases, worker);
    progress.hide();
    if (!result.error.empty()) {
      outcome.not_graded.push_back(escaped(programs[i]) + " not graded: " + result.error);
    }
    outcome.any_failed = outcome.any_failed || tally(result).failed > 0;
    note_too_busy(programs[i], result, outcome);
    replay(reporter, {programs[i], reference, cases.size(), options.seconds}, result);
    progress.show();
  };
  OrError<ClassEnd> end = run_workers(programs.size(), jobs, work, deliver, finished);
  progress.hide();
  if (end && *end == ClassEnd::done) return {};
  return end ? stopped_error() : end.error();
}

OrError<void> grade_one(const Options& options, const std::string& reference, AnsweredCases& cases,
                        Reporter& reporter, Reporter& entries, GradingOutcome& outcome) {
  OrError<std::string> program = runnable_program(options.programs[0], reference);
  ProgramResult result;
  OrError<void> graded = [&]() -> OrError<void> {
    if (!program) return program.error();
    OrError<std::vector<uid_t>> uids = claim_uids(options, job_budget(options));
    if (!uids) return uids.error();
    IsolationRequest request = isolation_request(options, reference);
    request.uid = (*uids)[0];
    OrError<SandboxProbe> probe = probe_isolation(request, *program);
    if (!probe) return probe.error();
    return grade_isolated(options, request, *probe, *program, reference, cases, reporter, result,
                          job_budget(options), {}, std::move(*uids));
  }();
  if (graded) {
    outcome.any_failed = tally(result).failed > 0;
    note_too_busy(*program, result, outcome);
    return {};
  }
  const Error& error = graded.error();
  if (error.kind == ErrorKind::stopped || !options.grades_everything()) return error;
  ProgramRun run{program ? *program : options.programs[0], reference, cases.size(),
                 options.seconds};
  outcome.not_graded.push_back(escaped(run.program) + " not graded: " + error.message);
  outcome.first_error = error;
  replay(entries, run, not_graded(cases, std::move(result), error.message));
  return {};
}
