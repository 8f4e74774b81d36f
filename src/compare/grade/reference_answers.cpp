#include "grade/reference_answers.h"

#include "run/files.h"
#include "run/run_program.h"

namespace {

constexpr std::size_t mebibyte = 1 << 20;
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
bool started(const std::string& what, const std::string& system_error, Error& error) {
  if (system_error.empty()) return true;
  error = setup_error(what + ": it could not be started: " + system_error);
  return false;
}

bool generated_instance(unsigned long round, const RunResult& run, const std::string& system_error,
                        std::string& instance, Error& error) {
  std::string what = "primesplit -generate failed in round " + std::to_string(round);
  if (!started(what, system_error, error)) return false;
  if (run.ending != Ending::exited || run.status != 0 || run.out.empty()) {
    error = setup_error(what + ": " + describe_failure(run));
    return false;
  }
  instance = run.out;
  return true;
}

}  // namespace

std::string reference_beside() {
  std::string dir = own_directory();
  return dir.empty() ? "" : dir + "/primesplit";
}

// A copy of this tool beside a student's program named primesplit would
// take that program as the reference: the real one answers -h with its help.
bool find_reference(std::string& reference, Error& error) {
  std::string dir = own_directory();
  reference = (dir.empty() ? std::string(".") : dir) + "/primesplit";
  if (dir.empty() || !is_executable_file(reference)) {
    error =
        setup_error("cannot find primesplit beside this program (looked for " + reference + ")");
    return false;
  }
  SerialRunner here;
  RunResult help;
  std::string system_error;
  if (!run_alone(here, {reference, "", {10, mebibyte, mebibyte}, "-h"}, help, system_error,
                 error) ||
      !started(reference, system_error, error))
    return false;
  if (help.ending != Ending::exited || help.status != 0 ||
      help.err.find("[-generate] [-h]") == std::string::npos) {
    error =
        setup_error(reference + " is not primesplit: it does not answer -h with primesplit's help");
    return false;
  }
  return true;
}

RunRequest reference_request(const std::string& reference, const Case& named) {
  return {reference, named.input, {0, reference_cap, reference_cap}, ""};
}

bool reference_answer(const Case& named, const RunResult& run, const std::string& system_error,
                      Expected& expected, Error& error) {
  std::string what = "primesplit itself failed on check " + named.name;
  if (!started(what, system_error, error)) return false;
  if (run.ending != Ending::exited || (run.status != 0 && run.status != 100)) {
    error = setup_error(what + ": " + describe_failure(run));
    return false;
  }
  expected = {run.out, run.err, run.status, run.wall_seconds};
  return true;
}

bool run_reference(const std::string& reference, const Case& named, Expected& expected,
                   Error& error) {
  SerialRunner here;
  RunResult run;
  std::string system_error;
  return run_alone(here, reference_request(reference, named), run, system_error, error) &&
         reference_answer(named, run, system_error, expected, error);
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

bool LiveCases::work(std::size_t i, RunRequest& request) {
  Entry& entry = cases_[i];
  if (entry.state == State::known) {
    entry.state = State::answering;
    request = reference_request(reference_, entry.answered.named);
    return true;
  }
  if (entry.state != State::unknown || round_asked_[round_of(i) - 1]) return false;
  round_asked_[round_of(i) - 1] = true;
  entry.state = State::generating;
  request = generate_request(reference_);
  return true;
}

bool LiveCases::take_instance(std::size_t i, const RunResult& run, const std::string& system_error,
                              Error& error) {
  unsigned long round = round_of(i);
  std::string instance;
  if (!generated_instance(round, run, system_error, instance, error)) return false;
  std::string base = "random-" + std::to_string(round);
  std::size_t first = given_count_ + (round - 1) * (input_classes().size() + 1);
  std::vector<Case> made = derived_cases(base, instance);
  for (std::size_t k = 0; k < made.size(); ++k) {
    cases_[first + k].answered.named = std::move(made[k]);
    cases_[first + k].state = State::known;
  }
  return true;
}

bool LiveCases::take(std::size_t i, const RunResult& run, const std::string& system_error,
                     Error& error) {
  Entry& entry = cases_[i];
  if (entry.state == State::generating) return take_instance(i, run, system_error, error);
  if (entry.state != State::answering) return true;
  if (!reference_answer(entry.answered.named, run, system_error, entry.answered.expected, error))
    return false;
  entry.state = State::answered;
  return true;
}

bool LiveCases::answer(std::size_t i, Answered& answered, Error& error) {
  SerialRunner here;
  while (!ready(i)) {
    RunRequest request;
    if (!work(i, request)) {
      error = setup_error("check " + names_[i] + " waits for a run that is not under way");
      return false;
    }
    RunResult run;
    std::string system_error;
    if (!run_alone(here, request, run, system_error, error) || !take(i, run, system_error, error))
      return false;
  }
  // Each case is answered once: what it held goes with it.
  answered = std::move(cases_[i].answered);
  return true;
}
