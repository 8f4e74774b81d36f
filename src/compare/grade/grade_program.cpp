#include "grade/grade_program.h"

#include <algorithm>
#include <cerrno>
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
                             Runner& runner, const Case& failing, const std::string& signature,
                             const std::string& candidate, double seconds_left) {
  Case named{failing.name, candidate};
  OrError<Finished> reference_run = run_alone(runner, reference_request(options.reference, named));
  if (!reference_run) return reference_run.error();
  OrError<Expected> answer = reference_answer(named, reference_run->run);
  if (!answer) return answer.error();
  const Expected& expected = *answer;
  RunLimits limits = limits_for(options, expected);
  limits.wall_seconds = std::min(wall_limit(limits), seconds_left);
  limits.seconds = std::min(limits.seconds, seconds_left);
  OrError<Finished> finished = run_alone(runner, {program, candidate, limits, ""});
  if (!finished) return finished.error();
  if (!finished->run)
    return setup_error("cannot run " + escaped(program) + ": " + finished->run.error().message);
  const RunResult& yours = *finished->run;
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
                                              const GradeOptions& options, Runner& runner,
                                              const Answered& answered, const Verdict& verdict,
                                              const std::string& signature) {
  const Case& failing = answered.named;
  if (verdict.kind == Kind::timed_out || count_numbers(failing.input) < 2)
    return std::optional<Shrunk>();
  // A crash or a flood of output can show on a shorter number too; a wrong
  // report is that number's own.
  bool shorten = ends_the_run(verdict.kind);
  std::optional<Error> failed_to_try;  // a set-up error or a stop, which ends the search
  Shrunk shrunk = shrink(
      failing.input, shorten,
      [&](const std::string& candidate, double left) {
        OrError<Trial> trial =
            try_candidate(program, options, runner, failing, signature, candidate, left);
        if (trial) return *trial;
        failed_to_try = trial.error();
        return Trial::stop;
      },
      shrink_budget);
  if (failed_to_try) return *failed_to_try;
  return std::optional<Shrunk>(std::move(shrunk));
}

// Run by root as another uid, a refusal is that uid's, which the user
// could not tell from the words alone.
std::string as_uid(const std::string& program, const Isolation& isolation) {
  return isolation.uid == 0 ? program : program + " as uid " + std::to_string(isolation.uid);
}

std::string exec_failure(const Isolation& isolation, int exec_errno) {
  std::string words = error_text(exec_errno);
  if (isolation.uid == 0 || (exec_errno != EACCES && exec_errno != EPERM)) return words;
  return words + " (that uid may not run it, or its interpreter); run this as an ordinary user";
}

// The program cannot be started: no verdict, a set-up error.
Error cannot_run(const std::string& program, const std::string& reason, Reporter& reporter) {
  reporter.abort("cannot run " + escaped(program));
  return setup_error("cannot run " + escaped(program) + ": " + reason);
}

// How far past the first case not yet told runs may start: enough to keep
// every slot busy behind a slow case, few enough that a failure wastes
// little and the answers held ahead stay few.
constexpr std::size_t window_per_slot = 4;

// One case on its way: answered, its run started, ended, told.
struct Check {
  bool ended = false;
  Answered answered;
  RunLimits limits{};
  // Once ended: the run, without its outputs once they are explained.
  std::optional<OrError<RunResult>> run;
  Verdict verdict;
  std::string signature;  // of a failure, for the shrinker
  // Answering it failed: said when its turn comes, as a run of one check
  // at a time would have.
  std::optional<Error> answer_error;
  int starved = 0;  // runs the machine starved: run again once, then not graded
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
  Grading(const Grading&) = delete;
  Grading& operator=(const Grading&) = delete;

  OrError<void> run() {
    while (true) {
      while (told_ < checks_.size() &&
             (!why_not_run_.empty() || checks_[told_].ended || checks_[told_].answer_error)) {
        if (OrError<void> said = tell(told_); !said) return said;
        ++told_;
      }
      if (told_ == checks_.size()) return {};
      if (OrError<void> filled = fill(); !filled) return filled;
      if (under_way_ == 0)
        return setup_error("check " + cases_.name(told_) +
                           " waits for a run that is not under way");
      if (OrError<void> collected = collect(); !collected) return collected;
    }
  }

 private:
  // Starts runs while slots are free: the program on the next case that is
  // answered, else what answers a case ahead.
  OrError<void> fill() {
    std::size_t end = std::min(checks_.size(), told_ + window_per_slot * runner_.slots());
    while (under_way_ < runner_.slots() && why_not_run_.empty()) {
      if (next_ < end && cases_.ready(next_)) {
        if (OrError<void> started = start_program(next_); !started) return started;
        ++next_;
        continue;
      }
      bool given = false;
      for (std::size_t i = next_; i < end && !given; ++i) {
        if (checks_[i].answer_error || cases_.ready(i)) continue;
        std::optional<RunRequest> request = cases_.work(i);
        if (!request) continue;
        if (OrError<void> started = runner_.start(tag_of(i, RunKind::answer), *request); !started)
          return started;
        ++under_way_;
        given = true;
      }
      if (!given) return {};
    }
    return {};
  }

  OrError<void> start_program(std::size_t i) {
    Check& check = checks_[i];
    OrError<Answered> answer = cases_.answer(i);
    if (!answer) return answer.error();
    check.answered = std::move(*answer);
    check.limits = limits_for(options_, check.answered.expected);
    OrError<void> started = runner_.start(tag_of(i, RunKind::program),
                                          {program_, check.answered.named.input, check.limits, ""});
    if (!started) return started;
    ++under_way_;
    return {};
  }

  // Waits for one run and keeps what it brought.
  OrError<void> collect() {
    OrError<Finished> finished = runner_.next();
    if (!finished) return finished.error();
    --under_way_;
    Check& check = checks_[finished->tag / 2];
    if (finished->tag % 2 == static_cast<std::size_t>(RunKind::answer)) {
      if (OrError<void> taken = cases_.take(finished->tag / 2, finished->run); !taken)
        check.answer_error = taken.error();
      return {};
    }
    // Starved once, run again; twice, not graded (too busy).
    if (finished->run && !stop_signal() && run_starved(*finished->run, check.limits) &&
        ++check.starved == 1) {
      OrError<void> again =
          runner_.start(finished->tag, {program_, check.answered.named.input, check.limits, ""});
      if (!again) return again;
      ++under_way_;
      return {};
    }
    check.run = std::move(finished->run);
    check.ended = true;
    explain_now(check);
    return {};
  }

  // The verdict as soon as the run ends, so that only the first failure's
  // outputs (and the answers ahead) are held while -j runs go on.
  void explain_now(Check& check) {
    if (!*check.run || check.starved == 2) return;
    RunResult& yours = **check.run;
    if (yours.ending == Ending::exec_failed || yours.ending == Ending::sandbox_failure) return;
    const Answered& answered = check.answered;
    check.verdict = explain(answered.named, answered.expected, yours, check.limits);
    if (!check.verdict.passed() && options_.shrink)
      check.signature = failure_signature(answered.named, answered.expected, yours, check.verdict);
    std::string().swap(yours.out);
    std::string().swap(yours.err);
  }

  // Every run under way ended, so that the shrinker's runs run alone.
  OrError<void> drain() {
    while (under_way_ > 0)
      if (OrError<void> collected = collect(); !collected) return collected;
    return {};
  }

  // The rest is not run: what is under way is stopped and counts nothing.
  void stop_rest(std::string why) {
    why_not_run_ = std::move(why);
    runner_.cancel();
    under_way_ = 0;
  }

  // Case i, every case before it told: its record, in the order of the
  // cases.
  OrError<void> tell(std::size_t i) {
    Check& check = checks_[i];
    CaseRecord record;
    record.name = cases_.name(i);
    if (!why_not_run_.empty()) {
      record.run = false;
      record.why_not_run = why_not_run_;
      return told(std::move(record), i);
    }
    if (check.answer_error) return *check.answer_error;
    const OrError<RunResult>& ran = *check.run;
    if (!ran) return cannot_run(program_, ran.error().message, reporter_);
    const RunResult& yours = *ran;
    if (yours.ending == Ending::exec_failed)
      return cannot_run(as_uid(program_, options_.isolation),
                        exec_failure(options_.isolation, yours.exec_errno), reporter_);
    if (yours.ending == Ending::sandbox_failure)  // not the program's doing: no verdict
      return cannot_run(program_, "the sandbox " + yours.sandbox_error, reporter_);
    if (check.starved == 2) {
      record.run = false;
      record.too_busy = true;
      record.why_not_run = too_busy_reason(yours.cpu_seconds, wall_limit(check.limits));
      // A machine that stays this busy would cost the wall-clock limit on every case left.
      if (++timeouts_ == options_.max_timeouts && why_not_run_.empty())
        stop_rest(timeouts_reason(timeouts_));
      return told(std::move(record), i);
    }
    const Answered& answered = check.answered;
    record.verdict = std::move(check.verdict);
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
        if (OrError<void> drained = drain(); !drained) return drained;
        OrError<std::optional<Shrunk>> found =
            shrink_failure(program_, options_, runner_, answered, record.verdict, check.signature);
        if (!found) return found.error();
        shrunk = std::move(*found);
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

  OrError<void> told(CaseRecord record, std::size_t i) {
    result_.records.push_back(std::move(record));
    reporter_.case_graded(result_.records.back(), i + 1);
    checks_[i] = Check{};  // its outputs are no longer needed
    return {};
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

OrError<void> grade(const std::string& program, AnsweredCases& cases, const GradeOptions& options,
                    Runner& runner, Reporter& reporter, ProgramResult& result) {
  ProgramRun run{program, options.reference, cases.size(), options.limit_seconds};
  reporter.program_begin(run);
  {
    Grading grading(program, cases, options, runner, reporter, result);
    if (OrError<void> graded = grading.run(); !graded) return graded;
  }
  reporter.program_end(run, result);
  return {};
}
