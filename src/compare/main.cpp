// primesplit-compare: grades a student's program against primesplit, the
// reference beside it, on named cases, and says what is wrong. This file
// ties the parts together; it alone prints errors and exits.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "cases.h"
#include "class_run.h"
#include "containment.h"
#include "error.h"
#include "files.h"
#include "grade.h"
#include "gradebook.h"
#include "isolation.h"
#include "memory_limit.h"
#include "options.h"
#include "process.h"
#include "program.h"
#include "reference.h"
#include "report.h"
#include "result_wire.h"
#include "testset.h"

namespace {

// Parses the command line, runs the one action it names and turns the result into an exit status.
// An action returns false with its Error filled in, and that passes unchanged through run to main,
// where exit_status prints it. Actions that print a result and also keep files check standard
// output first, so a test set is kept, or gradebook rows saved, only once the printed part went
// through. Grading gathers the cases, sends each result to every reporter in use, then derives the
// status from the outcome.
constexpr const char* me = "primesplit-compare";

// The flush pushes out what is still buffered, so a full disk or closed pipe shows up here; ferror
// also catches a write that failed earlier, even if this last flush succeeds.
bool written(Error& error) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  error = setup_error("cannot write to standard output");
  return false;
}

// Cases for LiveCases to answer.
std::vector<Answered> unanswered(std::vector<Case> cases) {
  std::vector<Answered> given;
  // Each case is moved out of the by-value vector, with no expected answer and no input path yet.
  for (Case& named : cases) given.push_back({std::move(named), {}, ""});
  return given;
}

// Every failure returns before set.keep(), including one in the middle of the cases or while
// reporting the count.
bool make_tests(const Options& options, Error& error) {
  std::string reference;
  if (!find_reference(reference, error)) return false;
  LiveCases cases(reference, unanswered(fixed_cases()), options.count);
  TestSetWriter set(options.make_dir);
  std::string system_error;
  if (!set.begin(system_error)) {
    error = setup_error(system_error);
    return false;
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Answered answered;
    if (!cases.answer(i, answered, error)) return false;
    // Checks are numbered from 1 while the index runs from 0: with 12 cases, the first is added as
    // 1 of 12 and the last as 12 of 12.
    if (!set.add(i + 1, cases.size(), answered.named, answered.expected, system_error)) {
      error = setup_error(system_error);
      return false;
    }
  }
  std::printf("%zu checks written to %s\n", cases.size(), options.make_dir.c_str());
  if (!written(error)) return false;
  set.keep();
  return true;
}

ReportSettings report_settings(Format format) {
  const char* no_color = std::getenv("NO_COLOR");
  bool text = format == Format::text;
  // Colour needs text format, standard output on a terminal, and NO_COLOR unset or empty:
  // NO_COLOR=1 turns it off, NO_COLOR= leaves it on. The last setting depends on standard error
  // instead, so redirecting one stream does not affect the other's setting.
  return {format, text && isatty(1) && !(no_color && *no_color), text && isatty(2)};
}

// The cases of -i, --tests or a live run of the fixed cases and COUNT rounds.
bool gather_cases(const Options& options, std::string& reference,
                  std::unique_ptr<AnsweredCases>& cases, Error& error) {
  // A frozen set is looked at first and returns early, so neither the input file nor the count
  // plays a part with it.
  if (!options.tests_dir.empty()) {
    std::vector<Answered> frozen;
    std::string system_error;
    if (!read_test_set(options.tests_dir, frozen, system_error)) {
      error = setup_error(system_error);
      return false;
    }
    // The set brings its own answers, so unlike the live path below this one does not fail over
    // the reference.
    reference = reference_beside();
    cases = std::make_unique<FrozenCases>(std::move(frozen));
    return true;
  }
  if (!find_reference(reference, error)) return false;
  std::vector<Answered> given;
  unsigned long rounds = options.count;
  if (!options.input_file.empty()) {
    std::string instance, system_error;
    if (!read_whole_file(options.input_file, instance, system_error)) {
      error = usage_error(system_error);
      return false;
    }
    given = unanswered(derived_cases("input", instance));
    // Only the first case gets the path. The others derived from the same input have no file of
    // their own.
    given[0].input_path = options.input_file;  // graded again, not saved again
    rounds = 0;
  } else {
    given = unanswered(fixed_cases());
  }
  cases = std::make_unique<LiveCases>(reference, std::move(given), rounds);
  return true;
}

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
          options.max_timeouts};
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

struct ClassOutcome {
  bool any_failed = false;
  bool any_not_graded = false;
};

// Every program in a worker process of its own, -j at once, reported in
// the order given.
bool grade_class(const Options& options, const std::string& reference, AnsweredCases& cases,
                 Reporter& reporter, ClassOutcome& outcome, Error& error) {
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
      outcome.any_not_graded = true;
      std::fprintf(stderr, "%s: %s not graded: %s\n", me, programs[i].c_str(),
                   result.error.c_str());
    }
    outcome.any_failed = outcome.any_failed || tally(result).failed > 0;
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

// One program, in this process, reported as it is graded. With a gradebook
// or JSON, one that cannot be graded still gets its row and its entry
// there, and its error is returned after them, in pending.
bool grade_one(const Options& options, const std::string& reference, AnsweredCases& cases,
               Reporter& reporter, Reporter& entries, ClassOutcome& outcome, Error& pending,
               Error& error) {
  std::string program;
  ProgramResult result;
  bool runnable = runnable_program(options.programs[0], reference, program, error);
  if (runnable && grade_isolated(options, program, reference, cases, reporter, result, error)) {
    outcome.any_failed = tally(result).failed > 0;
    return true;
  }
  if (error.kind == ErrorKind::stopped || !options.grades_everything()) return false;
  outcome.any_not_graded = true;
  pending = error;
  ProgramRun run{runnable ? program : options.programs[0], reference, cases.size(),
                 options.seconds};
  replay(entries, run, not_graded(cases, std::move(result), error.message));
  return true;
}

bool grade_programs(const Options& options, int& status, Error& error) {
  bool several = options.programs.size() > 1;
  std::string program, reference;
  // As before a set is read: a mistyped program is a usage error first.
  if (!options.grades_everything() && !resolve_program(options.programs[0], program, error))
    return false;
  std::unique_ptr<AnsweredCases> cases;
  if (!gather_cases(options, reference, cases, error)) return false;
  set_up_memory_cgroup();  // the workers of a class run share it
  std::string system_error;
  if (!options.gradebook.empty() && !replace_file(options.gradebook, "", system_error, true)) {
    error = setup_error("cannot write the gradebook: " + system_error);
    return false;
  }
  ReportSettings settings = report_settings(options.format);
  settings.several = several;
  std::unique_ptr<Reporter> format_reporter = make_reporter(settings);
  std::vector<GradebookRow> rows;
  std::unique_ptr<Reporter> gradebook_reporter = make_gradebook_reporter(rows);
  std::vector<Reporter*> all = {format_reporter.get()}, entries;
  if (options.format == Format::json) entries.push_back(format_reporter.get());
  if (!options.gradebook.empty()) {
    all.push_back(gradebook_reporter.get());
    entries.push_back(gradebook_reporter.get());
  }
  std::unique_ptr<Reporter> reporter = make_tee_reporter(all);
  std::unique_ptr<Reporter> entry_reporter = make_tee_reporter(entries);
  ClassOutcome outcome;
  Error pending;
  reporter->start();
  if (several ? !grade_class(options, reference, *cases, *reporter, outcome, error)
              : !grade_one(options, reference, *cases, *reporter, *entry_reporter, outcome, pending,
                           error))
    return false;
  reporter->end();
  if (!written(error)) return false;
  if (!options.gradebook.empty() &&
      !replace_file(options.gradebook, gradebook_csv(rows), system_error)) {
    error = setup_error("cannot write the gradebook: " + system_error);
    return false;
  }
  if (!pending.message.empty()) {
    error = pending;
    return false;
  }
  status = outcome.any_not_graded ? 2 : outcome.any_failed ? 1 : 0;
  return true;
}

// --add-test: the input and primesplit's answers as the set's next case.
bool add_test(const Options& options, Error& error) {
  // The name and the input are checked before the reference is looked for or run, so a mistyped
  // command ends quickly.
  if (!is_case_name(options.add_name)) {
    error = usage_error(
        "a check's name takes letters, digits, '.', '_' and '-', and starts with "
        "a letter, digit or '_': " +
        options.add_name);
    return false;
  }
  Case named{options.add_name, ""};
  std::string number, system_error;
  if (!read_whole_file(options.add_input, named.input, system_error)) {
    error = usage_error(system_error);
    return false;
  }
  if (!next_case_number(options.add_dir, options.add_name, number, system_error)) {
    error = setup_error(system_error);
    return false;
  }
  std::string reference;
  Expected expected;
  if (!find_reference(reference, error) || !run_reference(reference, named, expected, error))
    return false;
  TestSetWriter set(options.add_dir);
  if (!set.add_numbered(number, named, expected, system_error)) {
    error = setup_error(system_error);
    return false;
  }
  std::printf("check %s added to %s as %s-%s\n", named.name.c_str(), options.add_dir.c_str(),
              number.c_str(), named.name.c_str());
  if (!written(error)) return false;
  set.keep();
  return true;
}

// --merge-gradebooks: the rows of every IN in one gradebook OUT.
bool merge_gradebook_files(const Options& options, Error& error) {
  std::vector<GradebookFile> inputs;
  std::string merged, system_error;
  // Every input is in memory before the output is replaced, so the output may also be one of the
  // inputs. The first unreadable one ends the merge with the output untouched.
  for (const std::string& path : options.gradebooks) {
    inputs.push_back({path, ""});
    if (!read_whole_file(path, inputs.back().text, system_error)) {
      error = usage_error(system_error);
      return false;
    }
  }
  if (!merge_gradebooks(inputs, merged, system_error) ||
      !replace_file(options.merged_gradebook, merged, system_error)) {
    error = setup_error(system_error);
    return false;
  }
  return true;
}

// Help and version fail, with status 2 and no message, only when standard
// output cannot take them.
int print_help() {
  std::fputs(help_text().c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}

int print_version() {
  std::printf("%s %s\n", me, PRIMESPLIT_VERSION);
  return std::fflush(stdout) == 0 ? 0 : 2;
}

bool run(int argc, char** argv, int& status, Error& error) {
  contain_this_process();
  Options options;
  if (!parse_options(argc, argv, options, error)) return false;
  // Stays 0 for actions that only succeed or fail; help, version and grading set their own.
  status = 0;
  switch (options.action) {
    case Action::help:
      status = print_help();
      return true;
    case Action::version:
      status = print_version();
      return true;
    case Action::make_tests:
      install_signal_handlers();
      return make_tests(options, error);
    case Action::add_test:
      install_signal_handlers();
      return add_test(options, error);
    // Runs no program and installs no handlers, so Ctrl-C ends it in the default way, as with help
    // and version.
    case Action::merge_gradebooks:
      return merge_gradebook_files(options, error);
    case Action::grade:
      install_signal_handlers();
      return grade_programs(options, status, error);
  }
  return false;
}

int exit_status(const Error& error) {
  if (error.kind == ErrorKind::stopped) {
    int signal_number = stop_signal();
    std::fprintf(stderr, "\n%s: stopped by %s\n", me,
                 signal_number == SIGINT ? "Ctrl-C" : "SIGTERM");
    // The shell's convention for a death by signal: Ctrl-C (SIGINT, 2) gives 130, SIGTERM (15)
    // gives 143.
    return 128 + signal_number;
  }
  std::fprintf(stderr, "%s: %s\n", me, error.message.c_str());
  if (error.kind == ErrorKind::usage)
    std::fprintf(stderr, "Try '%s --help' for more information.\n", me);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  Error error;
  // Running out of memory anywhere in an action ends up here as an ordinary set-up error with
  // status 2. Other exceptions are not caught.
  try {
    if (run(argc, argv, status, error)) return status;
  } catch (const std::bad_alloc&) {
    error = setup_error("out of memory: the outputs could not be stored");
  }
  return exit_status(error);
}
