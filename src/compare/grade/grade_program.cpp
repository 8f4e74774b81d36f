#include "grade/grade_program.h"

#include <algorithm>
#include <optional>

#include "grade/explain.h"
#include "grade/reference_answers.h"
#include "grade/shrink.h"
#include "grade/wording.h"
#include "run/files.h"
#include "run/run_program.h"
#include "run/stop_signal.h"
#include "run/usage_watch.h"

namespace {

// At most 200 tries or 30 s for shrinking the first failure.
const ShrinkBudget shrink_budget{};

// Where the student finds a failing case's input.
std::string input_note(const Answered& answered) {
  if (!answered.input_path.empty()) return "input: " + answered.input_path + " (no copy saved)";
  OrError<SavedInput> saved = save_input(answered.named.name, answered.named.input);
  if (!saved) return "the input could not be saved: " + saved.error().message;
  return "input saved to " + saved->path + (saved->by_earlier_run ? " (by an earlier run)" : "");
}

// What a program runs under on a case with this answer, the tries of the
// shrinker too.
RunLimits limits_for(const GradeOptions& options, const Expected& expected) {
  return {options.limit_seconds,
          expected.out.size() + mebibyte,
          expected.err.size() + mebibyte,
          options.memory_mib * 1024,
          options.isolation,
          options.wall_seconds,
          options.max_tasks};
}

// Runs a candidate input as the failing case ran, and tells whether it
// fails the same way; a set-up error or a stop ends the search.
OrError<Trial> try_candidate(const std::string& program, const GradeOptions& options,
                             const Case& failing, const std::string& signature,
                             const std::string& candidate, double seconds_left) {
  Case named{failing.name, candidate};
  OrError<Expected> answer = run_reference(options.reference, named);
  if (!answer) return answer.error();
  const Expected& expected = *answer;
  RunLimits limits = limits_for(options, expected);
  limits.wall_seconds = std::min(wall_limit(limits), seconds_left);
  limits.seconds = std::min(limits.seconds, seconds_left);
  OrError<RunResult> ran = run_program(program, candidate, limits);
  if (!ran) return setup_error("cannot run " + escaped(program) + ": " + ran.error().message);
  const RunResult& yours = *ran;
  if (stop_signal()) return stopped_error();
  if (yours.ending == Ending::exec_failed || yours.ending == Ending::sandbox_failure)
    return Trial::does_not;
  Verdict verdict = explain(named, expected, yours, limits);
  return !verdict.passed() && failure_signature(named, expected, yours, verdict) == signature
             ? Trial::fails_the_same_way
             : Trial::does_not;
}

// The lines that show the shrunk input, and where it is kept.
std::vector<std::string> shrunk_notes(const Case& failing, const Shrunk& shrunk,
                                      const ShrinkBudget& budget) {
  std::vector<std::string> notes = shrink_notes(failing.input, shrunk, budget);
  if (shrunk.input == failing.input) return notes;
  OrError<SavedInput> saved = save_input(failing.name + "-shrunk", shrunk.input);
  if (!saved)
    notes.push_back("the shrunk input could not be saved: " + saved.error().message);
  else
    notes.push_back("shrunk input saved to " + saved->path +
                    (saved->by_earlier_run ? " (by an earlier run)" : ""));
  return notes;
}

// Looks for the smallest input that fails as this case did. Never for a
// time-out: each try could take the whole limit.
OrError<std::optional<Shrunk>> shrink_failure(const std::string& program,
                                              const GradeOptions& options, const Answered& answered,
                                              const RunResult& yours, const Verdict& verdict) {
  const Case& failing = answered.named;
  if (verdict.kind == Kind::timed_out || count_numbers(failing.input) < 2)
    return std::optional<Shrunk>();
  std::string signature = failure_signature(failing, answered.expected, yours, verdict);
  // A crash or a flood of output can show on a shorter number too; a wrong
  // report is that number's own.
  bool shorten = ends_the_run(verdict.kind);
  std::optional<Error> failed_to_try;  // a set-up error or a stop, which ends the search
  Shrunk shrunk = shrink(
      failing.input, shorten,
      [&](const std::string& candidate, double left) {
        OrError<Trial> trial = try_candidate(program, options, failing, signature, candidate, left);
        if (trial) return *trial;
        failed_to_try = trial.error();
        return Trial::stop;
      },
      shrink_budget);
  if (failed_to_try) return *failed_to_try;
  return std::optional<Shrunk>(std::move(shrunk));
}

// The program cannot be started: no verdict, a set-up error.
Error cannot_run(const std::string& program, const std::string& reason, Reporter& reporter) {
  reporter.abort("cannot run " + escaped(program));
  return setup_error("cannot run " + escaped(program) + ": " + reason);
}

}  // namespace

OrError<RunResult> run_fairly(const std::string& program, const std::string& input,
                              const RunLimits& limits, bool& too_busy) {
  too_busy = false;
  for (int attempt = 1;; ++attempt) {
    OrError<RunResult> ran = run_program(program, input, limits);
    if (!ran || stop_signal() || !run_starved(*ran, limits)) return ran;
    if (attempt == 2) {
      too_busy = true;
      return ran;
    }
  }
}

OrError<void> grade(const std::string& program, AnsweredCases& cases, const GradeOptions& options,
                    Reporter& reporter, ProgramResult& result) {
  ProgramRun run{program, options.reference, cases.size(), options.limit_seconds};
  reporter.program_begin(run);
  std::string why_not_run;  // set when the rest is not run
  std::size_t timeouts = 0;
  bool shrunk_one = false;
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
    OrError<Answered> answer = cases.answer(i);
    if (!answer) return answer.error();
    const Answered& answered = *answer;
    const Expected& expected = answered.expected;
    RunLimits limits = limits_for(options, expected);
    bool too_busy = false;
    OrError<RunResult> ran = run_fairly(program, answered.named.input, limits, too_busy);
    if (!ran) return cannot_run(program, ran.error().message, reporter);
    const RunResult& yours = *ran;
    if (stop_signal()) return stopped_error();
    if (yours.ending == Ending::exec_failed)
      return cannot_run(program, error_text(yours.exec_errno), reporter);
    if (yours.ending == Ending::sandbox_failure)  // not the program's doing: no verdict
      return cannot_run(program, "the sandbox " + yours.sandbox_error, reporter);
    if (too_busy) {
      record.run = false;
      record.too_busy = true;
      record.why_not_run = too_busy_reason(yours.cpu_seconds, wall_limit(limits));
      // A machine that stays this busy would cost the wall-clock limit on every case left.
      if (++timeouts == options.max_timeouts && why_not_run.empty())
        why_not_run = timeouts_reason(timeouts);
      result.records.push_back(std::move(record));
      reporter.case_graded(result.records.back(), i + 1);
      continue;
    }
    record.verdict = explain(answered.named, expected, yours, limits);
    record.yours_seconds = yours.wall_seconds;
    record.reference_seconds = expected.seconds;
    record.yours_peak_kib = yours.peak_kib;
    result.yours_cpu_seconds += yours.cpu_seconds;
    if (yours.peak_kib > result.yours_peak_kib) result.yours_peak_kib = yours.peak_kib;
    if (!record.verdict.passed()) {
      // Shrunk before anything is saved, so that Ctrl-C in the search
      // leaves no file.
      std::optional<Shrunk> shrunk;
      if (options.shrink && !shrunk_one) {
        OrError<std::optional<Shrunk>> found =
            shrink_failure(program, options, answered, yours, record.verdict);
        if (!found) return found.error();
        shrunk = std::move(*found);
      }
      shrunk_one = true;
      record.notes.push_back(input_note(answered));
      if (shrunk)
        for (std::string& note : shrunk_notes(answered.named, *shrunk, shrink_budget))
          record.notes.push_back(std::move(note));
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
  return {};
}
