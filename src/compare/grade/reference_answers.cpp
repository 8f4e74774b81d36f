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

// Runs primesplit; fails when it cannot be run or a stop was asked for.
OrError<RunResult> run_primesplit(const std::string& reference, const std::string& input,
                                  const RunLimits& limits, const char* argument,
                                  const std::string& what) {
  OrError<RunResult> ran = run_program(reference, input, limits, argument);
  if (!ran) return setup_error(what + ": it could not be started: " + ran.error().message);
  if (stop_signal()) return stopped_error();
  return ran;
}

OrError<std::string> generate_instance(const std::string& reference, unsigned long round) {
  std::string what = "primesplit -generate failed in round " + std::to_string(round);
  OrError<RunResult> run =
      run_primesplit(reference, "", {0, reference_cap, reference_cap}, "-generate", what);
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
  OrError<RunResult> help =
      run_primesplit(reference, "", {10, mebibyte, mebibyte}, "-h", reference);
  if (!help) return help.error();
  if (help->ending != Ending::exited || help->status != 0 ||
      help->err.find("[-generate] [-h]") == std::string::npos)
    return setup_error(reference +
                       " is not primesplit: it does not answer -h with primesplit's help");
  return reference;
}

OrError<Expected> run_reference(const std::string& reference, const Case& named) {
  std::string what = "primesplit itself failed on check " + named.name;
  OrError<RunResult> run =
      run_primesplit(reference, named.input, {0, reference_cap, reference_cap}, nullptr, what);
  if (!run) return run.error();
  if (run->ending != Ending::exited ||
      (run->status != 0 && run->status != primesplit::status::invalid_input))
    return setup_error(what + ": " + describe_failure(*run));
  return Expected{std::move(run->out), std::move(run->err), run->status, run->wall_seconds};
}

LiveCases::LiveCases(std::string reference, std::vector<Answered> given, unsigned long rounds)
    : reference_(std::move(reference)), given_(std::move(given)) {
  for (const Answered& answered : given_) names_.push_back(answered.named.name);
  for (unsigned long round = 1; round <= rounds; ++round)
    for (std::string& name : derived_names("random-" + std::to_string(round)))
      names_.push_back(std::move(name));
}

OrError<Answered> LiveCases::answer(std::size_t i) {
  Answered answered;
  if (i < given_.size()) {
    answered = given_[i];
  } else {
    std::size_t per_round = input_classes().size() + 1;
    std::size_t in_round = (i - given_.size()) % per_round;
    if (in_round == 0) {
      unsigned long round = (i - given_.size()) / per_round + 1;
      OrError<std::string> instance = generate_instance(reference_, round);
      if (!instance) return instance.error();
      round_ = derived_cases("random-" + std::to_string(round), *instance);
    }
    answered = {round_[in_round], {}, ""};
  }
  OrError<Expected> expected = run_reference(reference_, answered.named);
  if (!expected) return expected.error();
  answered.expected = std::move(*expected);
  return answered;
}
