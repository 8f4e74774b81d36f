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
#include "error.h"
#include "files.h"
#include "grade.h"
#include "options.h"
#include "process.h"
#include "program.h"
#include "reference.h"
#include "report.h"
#include "testset.h"

namespace {

constexpr const char* me = "primesplit-compare";

bool written(Error& error) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  error = setup_error("cannot write to standard output");
  return false;
}

// Cases for LiveCases to answer.
std::vector<Answered> unanswered(std::vector<Case> cases) {
  std::vector<Answered> given;
  for (Case& named : cases) given.push_back({std::move(named), {}, ""});
  return given;
}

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
  return {format, text && isatty(1) && !(no_color && *no_color), text && isatty(2)};
}

// The cases of -i, --tests or a live run of the fixed cases and COUNT rounds.
bool gather_cases(const Options& options, std::string& reference,
                  std::unique_ptr<AnsweredCases>& cases, Error& error) {
  if (!options.tests_dir.empty()) {
    std::vector<Answered> frozen;
    std::string system_error;
    if (!read_test_set(options.tests_dir, frozen, system_error)) {
      error = setup_error(system_error);
      return false;
    }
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
    given[0].input_path = options.input_file;  // graded again, not saved again
    rounds = 0;
  } else {
    given = unanswered(fixed_cases());
  }
  cases = std::make_unique<LiveCases>(reference, std::move(given), rounds);
  return true;
}

bool grade_program(const Options& options, int& status, Error& error) {
  std::string program, reference;
  if (!resolve_program(options.program, program, error)) return false;
  std::unique_ptr<AnsweredCases> cases;
  if (!gather_cases(options, reference, cases, error)) return false;
  if (!differs_from_reference(options.program, program, reference, error)) return false;
  std::unique_ptr<Reporter> reporter = make_reporter(report_settings(options.format));
  ProgramResult result;
  reporter->start();
  if (!grade(program, *cases, {options.seconds, options.keep_going, reference}, *reporter, result,
             error))
    return false;
  reporter->end();
  if (!written(error)) return false;
  status = tally(result).failed > 0 ? 1 : 0;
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
  Options options;
  if (!parse_options(argc, argv, options, error)) return false;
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
    case Action::grade:
      install_signal_handlers();
      return grade_program(options, status, error);
  }
  return false;
}

int exit_status(const Error& error) {
  if (error.kind == ErrorKind::stopped) {
    int signal_number = stop_signal();
    std::fprintf(stderr, "\n%s: stopped by %s\n", me,
                 signal_number == SIGINT ? "Ctrl-C" : "SIGTERM");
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
  try {
    if (run(argc, argv, status, error)) return status;
  } catch (const std::bad_alloc&) {
    error = setup_error("out of memory: the outputs could not be stored");
  }
  return exit_status(error);
}
