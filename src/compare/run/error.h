// Why the tool cannot go on. Each is returned up to main, which alone
// prints it and exits; a program's wrong answer is a verdict, never this.
#pragma once

#include <string>
#include <utility>

enum class ErrorKind {
  usage,    // the command line is wrong: exit 2, with a pointer to --help
  setup,    // the tool, primesplit or the files around it failed: exit 2
  stopped,  // SIGINT or SIGTERM: exit 128 + the signal
};

struct Error {
  ErrorKind kind = ErrorKind::setup;
  std::string message;
};

inline Error usage_error(std::string message) { return {ErrorKind::usage, std::move(message)}; }
inline Error setup_error(std::string message) { return {ErrorKind::setup, std::move(message)}; }
// main words it from the signal caught.
inline Error stopped_error() { return {ErrorKind::stopped, ""}; }
