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
#include "run/stop_signal.h"
#include "run/usage_watch.h"

namespace {

constexpr const char* me = "primesplit-compare";

OrError<void> written() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return {};
  return setup_error("cannot write to standard output");
}

// Cases for LiveCases to answer.
std::vector<Answered> unanswered(std::vector<Case> cases) {
  std::vector<Answered> given;
  for (Case& named : cases) given.push_back({std::move(named), {}, ""});
  return given;
}

OrError<void> make_tests(const Options& options) {
  OrError<std::string> reference = find_reference();
  if (!reference) return reference.error();
  LiveCases cases(*reference, unanswered(fixed_cases()), options.count);
  TestSetWriter set(options.make_dir);
  if (OrError<void> begun = set.begin(); !begun) return begun;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    OrError<Answered> answered = cases.answer(i);
    if (!answered) return answered.error();
    if (OrError<void> added = set.add(i + 1, cases.size(), answered->named, answered->expected);
        !added)
      return added;
  }
  std::printf("%zu checks written to %s\n", cases.size(), options.make_dir.c_str());
  if (OrError<void> out = written(); !out) return out;
  set.keep();
  return {};
}

ReportSettings report_settings(Format format) {
  const char* no_color = std::getenv("NO_COLOR");
  bool text = format == Format::text;
  return {format, text && isatty(1) && !(no_color && *no_color), text && isatty(2)};
}

// The cases of -i, --tests or a live run of the fixed cases and COUNT rounds,
// and the reference that answers them.
struct GatheredCases {
  std::string reference;
  std::unique_ptr<AnsweredCases> cases;
};

OrError<GatheredCases> gather_cases(const Options& options) {
  if (!options.tests_dir.empty()) {
    OrError<std::vector<Answered>> frozen = read_test_set(options.tests_dir);
    if (!frozen) return frozen.error();
    return GatheredCases{reference_beside(), std::make_unique<FrozenCases>(std::move(*frozen))};
  }
  OrError<std::string> reference = find_reference();
  if (!reference) return reference.error();
  std::vector<Answered> given;
  unsigned long rounds = options.count;
  if (!options.input_file.empty()) {
    OrError<std::string> instance = read_whole_file(options.input_file);
    if (!instance) return as_usage(instance.error());
    given = unanswered(derived_cases("input", *instance));
    given[0].input_path = options.input_file;  // graded again, not saved again
    rounds = 0;
  } else {
    given = unanswered(fixed_cases());
  }
  return GatheredCases{*reference,
                       std::make_unique<LiveCases>(*reference, std::move(given), rounds)};
}

// The exit status of a grading: 0, 1 when a check failed, 2 when a program
// of a class could not be graded.
OrError<int> grade_programs(const Options& options) {
  bool several = options.programs.size() > 1;
  // As before a set is read: a mistyped program is a usage error first.
  if (!options.grades_everything())
    if (OrError<std::string> program = resolve_program(options.programs[0]); !program)
      return program.error();
  OrError<GatheredCases> gathered = gather_cases(options);
  if (!gathered) return gathered.error();
  const std::string& reference = gathered->reference;
  AnsweredCases& cases = *gathered->cases;
  set_up_usage_watch();  // the workers of a class run share it
  if (!options.gradebook.empty())
    if (OrError<void> writable = replace_file(options.gradebook, "", true); !writable)
      return setup_error("cannot write the gradebook: " + writable.error().message);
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
  OrError<void> graded =
      several ? grade_class(options, reference, cases, *reporter, outcome)
              : grade_one(options, reference, cases, *reporter, *entry_reporter, outcome);
  if (!graded) return graded.error();
  reporter->end();
  if (OrError<void> out = written(); !out) return out.error();
  if (!options.gradebook.empty())
    if (OrError<void> replaced = replace_file(options.gradebook, gradebook_csv(rows)); !replaced)
      return setup_error("cannot write the gradebook: " + replaced.error().message);
  // One program that could not be graded is the error it was before; in a
  // class each is said and the others still count.
  if (!several && !outcome.not_graded.empty()) return outcome.first_error;
  for (const std::string& line : outcome.not_graded)
    std::fprintf(stderr, "%s: %s\n", me, line.c_str());
  for (const std::string& line : outcome.too_busy)
    std::fprintf(stderr, "%s: %s\n", me, line.c_str());
  // A check not graded is no pass: the grade is not known.
  bool unknown = !outcome.not_graded.empty() || !outcome.too_busy.empty();
  return unknown ? 2 : outcome.any_failed ? 1 : 0;
}

// --add-test: the input and primesplit's answers as the set's next case.
OrError<void> add_test(const Options& options) {
  if (!is_case_name(options.add_name))
    return usage_error(
        "a check's name takes letters, digits, '.', '_' and '-', and starts with "
        "a letter, digit or '_': " +
        options.add_name);
  OrError<std::string> input = read_whole_file(options.add_input);
  if (!input) return as_usage(input.error());
  Case named{options.add_name, std::move(*input)};
  OrError<std::string> number = next_case_number(options.add_dir, options.add_name);
  if (!number) return number.error();
  OrError<std::string> reference = find_reference();
  if (!reference) return reference.error();
  OrError<Expected> expected = run_reference(*reference, named);
  if (!expected) return expected.error();
  TestSetWriter set(options.add_dir);
  if (OrError<void> added = set.add_numbered(*number, named, *expected); !added) return added;
  std::printf("check %s added to %s as %s-%s\n", named.name.c_str(), options.add_dir.c_str(),
              number->c_str(), named.name.c_str());
  if (OrError<void> out = written(); !out) return out;
  set.keep();
  return {};
}

// --merge-gradebooks: the rows of every IN in one gradebook OUT.
OrError<void> merge_gradebook_files(const Options& options) {
  std::vector<GradebookFile> inputs;
  for (const std::string& path : options.gradebooks) {
    OrError<std::string> text = read_whole_file(path);
    if (!text) return as_usage(text.error());
    inputs.push_back({path, std::move(*text)});
  }
  OrError<std::string> merged = merge_gradebooks(inputs);
  if (!merged) return merged.error();
  return replace_file(options.merged_gradebook, *merged);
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

// The exit status, or the error that ends the tool.
OrError<int> run(int argc, char** argv) {
  contain_this_process();
  OrError<Options> parsed = parse_options(argc, argv);
  if (!parsed) return parsed.error();
  const Options& options = *parsed;
  auto status_of = [](const OrError<void>& done) -> OrError<int> {
    if (!done) return done.error();
    return 0;
  };
  switch (options.action) {
    case Action::help:
      return print_help();
    case Action::version:
      return print_version();
    case Action::make_tests:
      install_signal_handlers();
      return status_of(make_tests(options));
    case Action::add_test:
      install_signal_handlers();
      return status_of(add_test(options));
    case Action::merge_gradebooks:
      return status_of(merge_gradebook_files(options));
    case Action::grade:
      install_signal_handlers();
      return grade_programs(options);
  }
  return setup_error("");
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
  Error error;
  try {
    OrError<int> status = run(argc, argv);
    if (status) return *status;
    error = status.error();
  } catch (const std::bad_alloc&) {
    error = setup_error("out of memory: the outputs could not be stored");
  }
  return exit_status(error);
}
