#include "grade/grade_program.h"

#include <algorithm>
#include <optional>

#include "grade/explain.h"
#include "grade/reference_answers.h"
#include "grade/shrink.h"
#include "run/files.h"
#include "run/run_program.h"

namespace {

constexpr std::size_t mebibyte = 1 << 20;
// At most 200 tries or 30 s for shrinking the first failure.
const ShrinkBudget shrink_budget{};

// Where the student finds a failing case's input.
std::string input_note(const Answered& answered) {
  if (!answered.input_path.empty()) return "input: " + answered.input_path + " (no copy saved)";
  SavedInput saved;
  std::string error;
  if (!save_input(answered.named.name, answered.named.input, saved, error))
    return "the input could not be saved: " + error;
  return "input saved to " + saved.path + (saved.by_earlier_run ? " (by an earlier run)" : "");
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

// Runs a case; a run the machine starved is run again once, and too_busy
// says whether it was starved again.
bool run_fairly(const std::string& program, const std::string& input, const RunLimits& limits,
                RunResult& yours, bool& too_busy, std::string& system_error) {
  too_busy = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!run_program(program, input, limits, yours, system_error)) return false;
    if (stop_signal() || !run_starved(yours, limits)) return true;
  }
  too_busy = true;
  return true;
}

// Runs a candidate input as the failing case ran, and tells whether it
// fails the same way; a set-up error or a stop ends the search.
Trial try_candidate(const std::string& program, const GradeOptions& options, const Case& failing,
                    const std::string& signature, const std::string& candidate, double seconds_left,
                    Error& error) {
  Case named{failing.name, candidate};
  Expected expected;
  if (!run_reference(options.reference, named, expected, error)) return Trial::stop;
  RunLimits limits = limits_for(options, expected);
  limits.seconds = std::min(limits.seconds, seconds_left);
  RunResult yours;
  std::string system_error;
  if (!run_program(program, candidate, limits, yours, system_error)) {
    error = setup_error("cannot run " + program + ": " + system_error);
    return Trial::stop;
  }
  if (stop_signal()) {
    error = stopped_error();
    return Trial::stop;
  }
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
  SavedInput saved;
  std::string error;
  if (!save_input(failing.name + "-shrunk", shrunk.input, saved, error))
    notes.push_back("the shrunk input could not be saved: " + error);
  else
    notes.push_back("shrunk input saved to " + saved.path +
                    (saved.by_earlier_run ? " (by an earlier run)" : ""));
  return notes;
}

// Looks for the smallest input that fails as this case did. Never for a
// time-out: each try could take the whole limit.
bool shrink_failure(const std::string& program, const GradeOptions& options,
                    const Answered& answered, const RunResult& yours, const Verdict& verdict,
                    std::optional<Shrunk>& shrunk, Error& error) {
  const Case& failing = answered.named;
  if (verdict.kind == Kind::timed_out || count_numbers(failing.input) < 2) return true;
  std::string signature = failure_signature(failing, answered.expected, yours, verdict);
  // A crash or a flood of output can show on a shorter number too; a wrong
  // report is that number's own.
  bool shorten = ends_the_run(verdict.kind);
  bool failed_to_try = false;
  shrunk = shrink(
      failing.input, shorten,
      [&](const std::string& candidate, double left) {
        Trial trial = try_candidate(program, options, failing, signature, candidate, left, error);
        failed_to_try = failed_to_try || trial == Trial::stop;
        return trial;
      },
      shrink_budget);
  return !failed_to_try;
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
    Answered answered;
    if (!cases.answer(i, answered, error)) return false;
    const Expected& expected = answered.expected;
    RunLimits limits = limits_for(options, expected);
    RunResult yours;
    std::string system_error;
    bool too_busy = false;
    if (!run_fairly(program, answered.named.input, limits, yours, too_busy, system_error))
      return cannot_run(program, system_error, reporter, error);
    if (stop_signal()) {
      error = stopped_error();
      return false;
    }
    if (yours.ending == Ending::exec_failed)
      return cannot_run(program, error_text(yours.exec_errno), reporter, error);
    if (yours.ending == Ending::sandbox_failure)  // not the program's doing: no verdict
      return cannot_run(program, "the sandbox " + yours.sandbox_error, reporter, error);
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
      if (options.shrink && !shrunk_one &&
          !shrink_failure(program, options, answered, yours, record.verdict, shrunk, error))
        return false;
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
  return true;
}
