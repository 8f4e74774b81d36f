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
  return {options.limit_seconds, expected.out.size() + mebibyte, expected.err.size() + mebibyte,
          options.memory_mib * 1024, options.isolation};
}

// Runs a candidate input as the failing case ran, and tells whether it
// fails the same way; a set-up error or a stop ends the search.
Trial try_candidate(const std::string& program, const GradeOptions& options, Runner& runner,
                    const Case& failing, const std::string& signature, const std::string& candidate,
                    double seconds_left, Error& error) {
  Case named{failing.name, candidate};
  Expected expected;
  RunResult reference_run;
  std::string system_error;
  if (!run_alone(runner, reference_request(options.reference, named), reference_run, system_error,
                 error) ||
      !reference_answer(named, reference_run, system_error, expected, error))
    return Trial::stop;
  RunLimits limits = limits_for(options, expected);
  limits.seconds = std::min(limits.seconds, seconds_left);
  RunResult yours;
  if (!run_alone(runner, {program, candidate, limits, ""}, yours, system_error, error))
    return Trial::stop;
  if (!system_error.empty()) {
    error = setup_error("cannot run " + program + ": " + system_error);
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
bool shrink_failure(const std::string& program, const GradeOptions& options, Runner& runner,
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
        Trial trial =
            try_candidate(program, options, runner, failing, signature, candidate, left, error);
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

// How far past the first case not yet told runs may start: enough to keep
// every slot busy behind a slow case, few enough that a failure wastes
// little and the answers held ahead stay few.
constexpr std::size_t window_per_slot = 4;

// One case on its way: answered, its run started, ended, told.
struct Check {
  bool started = false;
  bool ended = false;
  Answered answered;
  RunLimits limits{};
  RunResult yours;
  std::string system_error;  // the run could not be set up
  // Answering it failed: said when its turn comes, as a run of one check
  // at a time would have.
  bool answer_failed = false;
  Error answer_error;
};

// Tags tell a run of the program from a run that answers a case.
enum class RunKind : std::size_t { program = 0, answer = 1 };
std::size_t tag_of(std::size_t i, RunKind kind) { return i * 2 + static_cast<std::size_t>(kind); }

class Grading {
 public:
  Grading(const std::string& program, AnsweredCases& cases, const GradeOptions& options,
          Runner& runner, Reporter& reporter, ProgramResult& result)
      : program_(program),
        cases_(cases),
        options_(options),
        runner_(runner),
        reporter_(reporter),
        result_(result),
        checks_(cases.size()) {}
  ~Grading() { runner_.cancel(); }

  bool run(Error& error) {
    while (true) {
      while (told_ < checks_.size() &&
             (!why_not_run_.empty() || checks_[told_].ended || checks_[told_].answer_failed)) {
        if (!tell(told_, error)) return false;
        ++told_;
      }
      if (told_ == checks_.size()) return true;
      if (!fill(error)) return false;
      if (under_way_ == 0) {
        error =
            setup_error("check " + cases_.name(told_) + " waits for a run that is not under way");
        return false;
      }
      if (!collect(error)) return false;
    }
  }

 private:
  // Starts runs while slots are free: the program on the next case that is
  // answered, else what answers a case ahead.
  bool fill(Error& error) {
    std::size_t end = std::min(checks_.size(), told_ + window_per_slot * runner_.slots());
    while (under_way_ < runner_.slots() && why_not_run_.empty()) {
      if (next_ < end && cases_.ready(next_)) {
        if (!start_program(next_, error)) return false;
        ++next_;
        continue;
      }
      bool given = false;
      for (std::size_t i = next_; i < end && !given; ++i) {
        RunRequest request;
        if (checks_[i].answer_failed || cases_.ready(i) || !cases_.work(i, request)) continue;
        if (!runner_.start(tag_of(i, RunKind::answer), request, error)) return false;
        ++under_way_;
        given = true;
      }
      if (!given) return true;
    }
    return true;
  }

  bool start_program(std::size_t i, Error& error) {
    Check& check = checks_[i];
    if (!cases_.answer(i, check.answered, error)) return false;
    check.limits = limits_for(options_, check.answered.expected);
    if (!runner_.start(tag_of(i, RunKind::program),
                       {program_, check.answered.named.input, check.limits, ""}, error))
      return false;
    check.started = true;
    ++under_way_;
    return true;
  }

  // Waits for one run and keeps what it brought.
  bool collect(Error& error) {
    std::size_t tag = 0;
    RunResult run;
    std::string system_error;
    if (!runner_.next(tag, run, system_error, error)) return false;
    --under_way_;
    Check& check = checks_[tag / 2];
    if (tag % 2 == static_cast<std::size_t>(RunKind::answer)) {
      if (!cases_.take(tag / 2, run, system_error, check.answer_error)) check.answer_failed = true;
      return true;
    }
    check.yours = std::move(run);
    check.system_error = std::move(system_error);
    check.ended = true;
    return true;
  }

  // Every run under way ended, so that the shrinker's runs run alone.
  bool drain(Error& error) {
    while (under_way_ > 0)
      if (!collect(error)) return false;
    return true;
  }

  // The rest is not run: what is under way is stopped and counts nothing.
  void stop_rest(std::string why) {
    why_not_run_ = std::move(why);
    runner_.cancel();
    under_way_ = 0;
  }

  // Case i, every case before it told: its record, in the order of the
  // cases.
  bool tell(std::size_t i, Error& error) {
    Check& check = checks_[i];
    CaseRecord record;
    record.name = cases_.name(i);
    if (!why_not_run_.empty()) {
      record.run = false;
      record.why_not_run = why_not_run_;
      return told(std::move(record), i);
    }
    if (check.answer_failed) {
      error = check.answer_error;
      return false;
    }
    const RunResult& yours = check.yours;
    if (!check.system_error.empty())
      return cannot_run(program_, check.system_error, reporter_, error);
    if (yours.ending == Ending::exec_failed)
      return cannot_run(program_, error_text(yours.exec_errno), reporter_, error);
    if (yours.ending == Ending::sandbox_failure)  // not the program's doing: no verdict
      return cannot_run(program_, "the sandbox " + yours.sandbox_error, reporter_, error);
    const Answered& answered = check.answered;
    record.verdict = explain(answered.named, answered.expected, yours, check.limits);
    record.yours_seconds = yours.wall_seconds;
    record.reference_seconds = answered.expected.seconds;
    record.yours_peak_kib = yours.peak_kib;
    result_.yours_cpu_seconds += yours.cpu_seconds;
    if (yours.peak_kib > result_.yours_peak_kib) result_.yours_peak_kib = yours.peak_kib;
    if (!record.verdict.passed()) {
      // Shrunk before anything is saved, so that Ctrl-C in the search
      // leaves no file.
      std::optional<Shrunk> shrunk;
      if (options_.shrink && !shrunk_one_) {
        if (!options_.keep_going) stop_rest(not_run_reason);
        if (!drain(error) || !shrink_failure(program_, options_, runner_, answered, yours,
                                             record.verdict, shrunk, error))
          return false;
      }
      shrunk_one_ = true;
      record.notes.push_back(input_note(answered));
      if (shrunk)
        for (std::string& note : shrunk_notes(answered.named, *shrunk, shrink_budget))
          record.notes.push_back(std::move(note));
      if (!options_.keep_going && why_not_run_.empty()) stop_rest(not_run_reason);
    }
    // A program that hangs would cost the time limit on every case left.
    if (record.verdict.kind == Kind::timed_out && ++timeouts_ == options_.max_timeouts &&
        why_not_run_.empty())
      stop_rest(timeouts_reason(timeouts_));
    return told(std::move(record), i);
  }

  bool told(CaseRecord record, std::size_t i) {
    result_.records.push_back(std::move(record));
    reporter_.case_graded(result_.records.back(), i + 1);
    checks_[i] = Check{};  // its outputs are no longer needed
    return true;
  }

  const std::string& program_;
  AnsweredCases& cases_;
  const GradeOptions& options_;
  Runner& runner_;
  Reporter& reporter_;
  ProgramResult& result_;
  std::vector<Check> checks_;
  std::size_t told_ = 0;       // cases told, in order
  std::size_t next_ = 0;       // the next case whose run is to start
  std::size_t under_way_ = 0;  // runs started and not collected
  std::string why_not_run_;    // set when the rest is not run
  std::size_t timeouts_ = 0;
  bool shrunk_one_ = false;
};

}  // namespace

bool grade(const std::string& program, AnsweredCases& cases, const GradeOptions& options,
           Runner& runner, Reporter& reporter, ProgramResult& result, Error& error) {
  ProgramRun run{program, options.reference, cases.size(), options.limit_seconds};
  reporter.program_begin(run);
  {
    Grading grading(program, cases, options, runner, reporter, result);
    if (!grading.run(error)) return false;
  }
  reporter.program_end(run, result);
  return true;
}
