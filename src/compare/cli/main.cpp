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

#include "cli/grade_programs.h"
#include "cli/options.h"
#include "cli/resolve_program.h"
#include "grade/cases.h"
#include "grade/frozen_set.h"
#include "grade/grade_program.h"
#include "grade/reference_answers.h"
#include "report/gradebook_csv.h"
#include "report/reporter.h"
#include "run/error.h"
#include "run/files.h"
#include "run/process_tree.h"
#include "run/run_program.h"
#include "run/usage_watch.h"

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

bool grade_programs(const Options& options, int& status, Error& error) {
  bool several = options.programs.size() > 1;
  std::string program, reference;
  // As before a set is read: a mistyped program is a usage error first.
  if (!options.grades_everything() && !resolve_program(options.programs[0], program, error))
    return false;
  std::unique_ptr<AnsweredCases> cases;
  if (!gather_cases(options, reference, cases, error)) return false;
  set_up_usage_watch();  // the workers of a class run share it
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
  GradingOutcome outcome;
  reporter->start();
  if (several ? !grade_class(options, reference, *cases, *reporter, outcome, error)
              : !grade_one(options, reference, *cases, *reporter, *entry_reporter, outcome, error))
    return false;
  reporter->end();
  if (!written(error)) return false;
  if (!options.gradebook.empty() &&
      !replace_file(options.gradebook, gradebook_csv(rows), system_error)) {
    error = setup_error("cannot write the gradebook: " + system_error);
    return false;
  }
  // One program that could not be graded is the error it was before; in a
  // class each is said and the others still count.
  if (!several && !outcome.not_graded.empty()) {
    error = outcome.first_error;
    return false;
  }
  for (const std::string& line : outcome.not_graded)
    std::fprintf(stderr, "%s: %s\n", me, line.c_str());
  for (const std::string& line : outcome.too_busy)
    std::fprintf(stderr, "%s: %s\n", me, line.c_str());
  // A check not graded is no pass: the grade is not known.
  bool unknown = !outcome.not_graded.empty() || !outcome.too_busy.empty();
  status = unknown ? 2 : outcome.any_failed ? 1 : 0;
  return true;
}

// --add-test: the input and primesplit's answers as the set's next case.
bool add_test(const Options& options, Error& error) {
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
