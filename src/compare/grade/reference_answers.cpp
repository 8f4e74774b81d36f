#include "grade/reference_answers.h"

#include "../../status.h"
#include "run/files.h"
#include "run/run_program.h"
#include "run/stop_signal.h"
#include "run/usage_watch.h"

namespace {

// primesplit's output for any case is far below this; more is a failure.
constexpr std::size_t reference_cap = 256 * mebibyte;

std::string describe_failure(const RunResult& run) {
  switch (run.ending) {
    case Ending::exec_failed:
      return "it could not be started: " + error_text(run.exec_errno);
    case Ending::output_cap:
      return "it printed too much";
    case Ending::exited:
      return "it ended with status " + std::to_string(run.status);
    default:
      return "it was killed by signal " + std::to_string(run.signal);
  }
}

RunRequest generate_request(const std::string& reference) {
  return {reference, "", {0, reference_cap, reference_cap}, "-generate"};
}

// A run of primesplit that this tool could not set up.
OrError<RunResult> started(const std::string& what, const OrError<RunResult>& run) {
  if (!run) return setup_error(what + ": it could not be started: " + run.error().message);
  return run;
}

OrError<std::string> generated_instance(unsigned long round, const OrError<RunResult>& ran) {
  std::string what = "primesplit -generate failed in round " + std::to_string(round);
  OrError<RunResult> run = started(what, ran);
  if (!run) return run.error();
  if (run->ending != Ending::exited || run->status != 0 || run->out.empty())
    return setup_error(what + ": " + describe_failure(*run));
  return std::move(run->out);
}

}  // namespace

std::string reference_beside() {
  std::string dir = own_directory();
  return dir.empty() ? "" : dir + "/primesplit";
}

// A copy of this tool beside a student's program named primesplit would
// take that program as the reference: the real one answers -h with its help.
OrError<std::string> find_reference() {
  std::string dir = own_directory();
  std::string reference = (dir.empty() ? std::string(".") : dir) + "/primesplit";
  if (dir.empty() || !is_executable_file(reference))
    return setup_error("cannot find primesplit beside this program (looked for " + reference + ")");
  SerialRunner here;
  OrError<Finished> finished = run_alone(here, {reference, "", {10, mebibyte, mebibyte}, "-h"});
  if (!finished) return finished.error();
  OrError<RunResult> help = started(reference, finished->run);
  if (!help) return help.error();
  if (help->ending != Ending::exited || help->status != 0 ||
      help->err.find("[-generate] [-h]") == std::string::npos)
    return setup_error(reference +
                       " is not primesplit: it does not answer -h with primesplit's help");
  return reference;
}

RunRequest reference_request(const std::string& reference, const Case& named) {
  return {reference, named.input, {0, reference_cap, reference_cap}, ""};
}

OrError<Expected> reference_answer(const Case& named, const OrError<RunResult>& ran) {
  std::string what = "primesplit itself failed on check " + named.name;
  OrError<RunResult> run = started(what, ran);
  if (!run) return run.error();
  if (run->ending != Ending::exited ||
      (run->status != 0 && run->status != primesplit::status::invalid_input))
    return setup_error(what + ": " + describe_failure(*run));
  return Expected{std::move(run->out), std::move(run->err), run->status, run->wall_seconds};
}

OrError<Expected> run_reference(const std::string& reference, const Case& named) {
  SerialRunner here;
  OrError<Finished> finished = run_alone(here, reference_request(reference, named));
  if (!finished) return finished.error();
  return reference_answer(named, finished->run);
}

LiveCases::LiveCases(std::string reference, std::vector<Answered> given, unsigned long rounds)
    : reference_(std::move(reference)), given_count_(given.size()), round_asked_(rounds) {
  for (Answered& answered : given) {
    names_.push_back(answered.named.name);
    cases_.push_back({State::known, std::move(answered)});
  }
  for (unsigned long round = 1; round <= rounds; ++round)
    for (std::string& name : derived_names("random-" + std::to_string(round))) {
      names_.push_back(std::move(name));
      cases_.emplace_back();
    }
}

unsigned long LiveCases::round_of(std::size_t i) const {
  return static_cast<unsigned long>((i - given_count_) / (input_classes().size() + 1)) + 1;
}

std::optional<RunRequest> LiveCases::work(std::size_t i) {
  Entry& entry = cases_[i];
  if (entry.state == State::known) {
    entry.state = State::answering;
    return reference_request(reference_, entry.answered.named);
  }
  if (entry.state != State::unknown || round_asked_[round_of(i) - 1]) return std::nullopt;
  round_asked_[round_of(i) - 1] = true;
  entry.state = State::generating;
  return generate_request(reference_);
}

OrError<void> LiveCases::take_instance(std::size_t i, const OrError<RunResult>& run) {
  unsigned long round = round_of(i);
  OrError<std::string> instance = generated_instance(round, run);
  if (!instance) return instance.error();
  std::size_t first = given_count_ + (round - 1) * (input_classes().size() + 1);
  std::vector<Case> made = derived_cases("random-" + std::to_string(round), *instance);
  for (std::size_t k = 0; k < made.size(); ++k) {
    cases_[first + k].answered.named = std::move(made[k]);
    cases_[first + k].state = State::known;
  }
  return {};
}

OrError<void> LiveCases::take(std::size_t i, const OrError<RunResult>& run) {
  Entry& entry = cases_[i];
  if (entry.state == State::generating) return take_instance(i, run);
  if (entry.state != State::answering) return {};
  OrError<Expected> expected = reference_answer(entry.answered.named, run);
  if (!expected) return expected.error();
  entry.answered.expected = std::move(*expected);
  entry.state = State::answered;
  return {};
}

OrError<Answered> LiveCases::answer(std::size_t i) {
  SerialRunner here;
  while (!ready(i)) {
    std::optional<RunRequest> request = work(i);
    if (!request)
      return setup_error("check " + names_[i] + " waits for a run that is not under way");
    OrError<Finished> finished = run_alone(here, *request);
    if (!finished) return finished.error();
    if (OrError<void> taken = take(i, finished->run); !taken) return taken.error();
  }
  // Each case is answered once: what it held goes with it.
  return std::move(cases_[i].answered);
}
