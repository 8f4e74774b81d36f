#include "grade/reference_answers.h"

#include "../../status.h"
#include "run/files.h"
#include "run/memory_limit.h"
#include "run/run_program.h"
#include "run/stop_signal.h"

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

// Runs primesplit; fails when it cannot be run or a stop was asked for.
bool run_primesplit(const std::string& reference, const std::string& input, const RunLimits& limits,
                    const char* argument, const std::string& what, RunResult& run, Error& error) {
  OrError<RunResult> ran = run_program(reference, input, limits, argument);
  if (!ran) {
    error = setup_error(what + ": it could not be started: " + ran.error().message);
    return false;
  }
  run = std::move(*ran);
  if (stop_signal()) {
    error = stopped_error();
    return false;
  }
  return true;
}

bool generate_instance(const std::string& reference, unsigned long round, std::string& instance,
                       Error& error) {
  std::string what = "primesplit -generate failed in round " + std::to_string(round);
  RunResult run;
  if (!run_primesplit(reference, "", {0, reference_cap, reference_cap}, "-generate", what, run,
                      error))
    return false;
  if (run.ending != Ending::exited || run.status != 0 || run.out.empty()) {
    error = setup_error(what + ": " + describe_failure(run));
    return false;
  }
  instance = std::move(run.out);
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
  RunResult help;
  if (!run_primesplit(reference, "", {10, mebibyte, mebibyte}, "-h", reference, help, error))
    return false;
  if (help.ending != Ending::exited || help.status != 0 ||
      help.err.find("[-generate] [-h]") == std::string::npos) {
    error =
        setup_error(reference + " is not primesplit: it does not answer -h with primesplit's help");
    return false;
  }
  return true;
}

bool run_reference(const std::string& reference, const Case& named, Expected& expected,
                   Error& error) {
  std::string what = "primesplit itself failed on check " + named.name;
  RunResult run;
  if (!run_primesplit(reference, named.input, {0, reference_cap, reference_cap}, nullptr, what, run,
                      error))
    return false;
  if (run.ending != Ending::exited ||
      (run.status != 0 && run.status != primesplit::status::invalid_input)) {
    error = setup_error(what + ": " + describe_failure(run));
    return false;
  }
  expected = {std::move(run.out), std::move(run.err), run.status, run.wall_seconds};
  return true;
}

LiveCases::LiveCases(std::string reference, std::vector<Answered> given, unsigned long rounds)
    : reference_(std::move(reference)), given_(std::move(given)) {
  for (const Answered& answered : given_) names_.push_back(answered.named.name);
  for (unsigned long round = 1; round <= rounds; ++round)
    for (std::string& name : derived_names("random-" + std::to_string(round)))
      names_.push_back(std::move(name));
}

bool LiveCases::answer(std::size_t i, Answered& answered, Error& error) {
  if (i < given_.size()) {
    answered = given_[i];
  } else {
    std::size_t per_round = input_classes().size() + 1;
    std::size_t in_round = (i - given_.size()) % per_round;
    if (in_round == 0) {
      unsigned long round = (i - given_.size()) / per_round + 1;
      std::string instance;
      if (!generate_instance(reference_, round, instance, error)) return false;
      round_ = derived_cases("random-" + std::to_string(round), instance);
    }
    answered = {round_[in_round], {}, ""};
  }
  return run_reference(reference_, answered.named, answered.expected, error);
}
