// The named inputs of a run, its cases: the fixed cases of the input rules
// and the report format, and the inputs made from one instance by the input
// classes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "run/error.h"
#include "run/runner.h"

struct Case {
  std::string name;
  std::string input;
};

// What primesplit did on a case: the answer a program must give.
struct Expected {
  std::string out;
  std::string err;
  int status = 0;
  double seconds = 0;  // primesplit's wall time
};

// A case with its answer, and the file that already holds its input ("" if
// none), so that a failure points there instead of saving a copy.
struct Answered {
  Case named;
  Expected expected;
  std::string input_path;
};

std::vector<Case> fixed_cases();

// One way of making an input from an instance.
struct InputClass {
  const char* name;  // "crlf": case "random-3-crlf"
  std::string (*make)(const std::string& instance);
  const char* help;  // "CRLF", for --help
};

// In the order the cases of a round are run, after the instance itself.
const std::vector<InputClass>& input_classes();

// The instance and then one case per input class: "NAME" for the instance
// itself, "NAME-CLASS" for the others.
std::vector<std::string> derived_names(const std::string& base);
std::vector<Case> derived_cases(const std::string& base, const std::string& instance);

// The cases of a run, all named from the start and answered in order, each
// once: all at hand for a frozen set, round by round for a live run.
class AnsweredCases {
 public:
  virtual ~AnsweredCases() = default;
  virtual std::size_t size() const = 0;
  virtual const std::string& name(std::size_t i) const = 0;
  // Case i with its answer, running what it still needs here, one run at a
  // time; fails with a set-up error or a stop.
  virtual OrError<Answered> answer(std::size_t i) = 0;
  // Answered ahead through a runner, in parallel with other runs: ready(i)
  // when answer(i) needs no run; else work(i) gives a run that case i waits
  // for, once (none: none left to give, one is under way), and take(i, ...)
  // its result. Cases at hand are always ready.
  virtual bool ready(std::size_t) const { return true; }
  virtual std::optional<RunRequest> work(std::size_t) { return std::nullopt; }
  virtual OrError<void> take(std::size_t, const OrError<RunResult>&) { return {}; }
};

// A frozen set's cases, read beforehand.
class FrozenCases final : public AnsweredCases {
 public:
  explicit FrozenCases(std::vector<Answered> cases) : cases_(std::move(cases)) {}
  std::size_t size() const override { return cases_.size(); }
  const std::string& name(std::size_t i) const override { return cases_[i].named.name; }
  OrError<Answered> answer(std::size_t i) override { return cases_[i]; }

 private:
  std::vector<Answered> cases_;
};
