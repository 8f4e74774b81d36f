// Why the tool cannot go on. Each is returned up to main, which alone
// prints it and exits; a program's wrong answer is a verdict, never this.
#pragma once

#include <string>
#include <utility>
#include <variant>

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

// What a function that can fail returns: its value, or the Error that kept
// it from one, the one way errors travel up to main. (Expected is taken:
// primesplit's answer to a case, grade/cases.h.)
template <typename T>
class [[nodiscard]] OrError {
 public:
  OrError(T value) : held_(std::in_place_index<0>, std::move(value)) {}
  OrError(Error error) : held_(std::in_place_index<1>, std::move(error)) {}

  explicit operator bool() const { return held_.index() == 0; }
  T& operator*() { return std::get<0>(held_); }
  const T& operator*() const { return std::get<0>(held_); }
  T* operator->() { return &std::get<0>(held_); }
  const T* operator->() const { return &std::get<0>(held_); }
  const Error& error() const { return std::get<1>(held_); }

 private:
  std::variant<T, Error> held_;
};

// Done, or the Error that kept it from being done.
template <>
class [[nodiscard]] OrError<void> {
 public:
  OrError() = default;
  OrError(Error error) : error_(std::move(error)), failed_(true) {}

  explicit operator bool() const { return !failed_; }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

// The same message as a usage error: a file the command line named.
inline Error as_usage(Error error) {
  error.kind = ErrorKind::usage;
  return error;
}
