#include "run/runner.h"

bool SerialRunner::start(std::size_t tag, const RunRequest& request, Error&) {
  pending_ = true;
  tag_ = tag;
  request_ = request;
  return true;
}

bool SerialRunner::next(std::size_t& tag, RunResult& result, std::string& system_error,
                        Error& error) {
  if (!pending_) {
    error = setup_error("no run is under way");
    return false;
  }
  pending_ = false;
  tag = tag_;
  system_error.clear();
  const char* argument = request_.argument.empty() ? nullptr : request_.argument.c_str();
  if (!run_program(request_.path, request_.input, request_.limits, result, system_error, argument))
    return true;
  if (stop_signal()) {
    error = stopped_error();
    return false;
  }
  return true;
}

bool run_alone(Runner& runner, const RunRequest& request, RunResult& result,
               std::string& system_error, Error& error) {
  std::size_t tag = 0;
  return runner.start(0, request, error) && runner.next(tag, result, system_error, error);
}
