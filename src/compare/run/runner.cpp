#include "run/runner.h"

#include "run/stop_signal.h"

OrError<void> SerialRunner::start(std::size_t tag, const RunRequest& request) {
  pending_ = true;
  tag_ = tag;
  request_ = request;
  return {};
}

OrError<Finished> SerialRunner::next() {
  if (!pending_) return setup_error("no run is under way");
  pending_ = false;
  const char* argument = request_.argument.empty() ? nullptr : request_.argument.c_str();
  OrError<RunResult> run = run_program(request_.path, request_.input, request_.limits, argument);
  if (run && stop_signal()) return stopped_error();
  return Finished{tag_, std::move(run)};
}

OrError<Finished> run_alone(Runner& runner, const RunRequest& request) {
  if (OrError<void> started = runner.start(0, request); !started) return started.error();
  return runner.next();
}
