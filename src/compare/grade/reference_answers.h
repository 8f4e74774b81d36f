// primesplit, the reference beside this tool: found, verified, and asked for
// the answers and the random instances of a live run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "grade/cases.h"
#include "run/error.h"

// The primesplit in this executable's directory, "" when there is none.
std::string reference_beside();

// reference_beside(), verified to be primesplit.
OrError<std::string> find_reference();

// The run of primesplit that answers a case.
RunRequest reference_request(const std::string& reference, const Case& named);

// primesplit's answer on a case from that run; its failure is a set-up
// error.
OrError<Expected> reference_answer(const Case& named, const OrError<RunResult>& run);

// The same, run here.
OrError<Expected> run_reference(const std::string& reference, const Case& named);

// Cases answered by primesplit as they come: the given inputs first, then
// rounds of a generated instance and the inputs made from it
// ("random-1", "random-1-crlf", ...). A round's instance is generated when
// the first of its cases asks for work.
class LiveCases final : public AnsweredCases {
 public:
  LiveCases(std::string reference, std::vector<Answered> given, unsigned long rounds);
  std::size_t size() const override { return names_.size(); }
  const std::string& name(std::size_t i) const override { return names_[i]; }
  OrError<Answered> answer(std::size_t i) override;
  bool ready(std::size_t i) const override { return cases_[i].state == State::answered; }
  std::optional<RunRequest> work(std::size_t i) override;
  OrError<void> take(std::size_t i, const OrError<RunResult>& run) override;

 private:
  // unknown: its round's instance is not generated yet; generating: this
  // case asked for it; known: its input is, answering: its answer is asked.
  enum class State { unknown, generating, known, answering, answered };
  struct Entry {
    State state = State::unknown;
    Answered answered;
  };
  unsigned long round_of(std::size_t i) const;  // from 1
  OrError<void> take_instance(std::size_t i, const OrError<RunResult>& run);

  std::string reference_;
  std::size_t given_count_;
  std::vector<std::string> names_;
  std::vector<Entry> cases_;
  std::vector<bool> round_asked_;  // by round, from 0
};
