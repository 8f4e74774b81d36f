// primesplit, the reference beside this tool: found, verified, and asked for
// the answers and the random instances of a live run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "grade/cases.h"
#include "run/error.h"

// The primesplit in this executable's directory, "" when there is none.
std::string reference_beside();

// reference_beside(), verified to be primesplit.
OrError<std::string> find_reference();

// primesplit's answer on a case; its failure is a set-up error.
OrError<Expected> run_reference(const std::string& reference, const Case& named);

// Cases answered by primesplit as they come: the given inputs first, then
// rounds of a generated instance and the inputs made from it
// ("random-1", "random-1-crlf", ...).
class LiveCases final : public AnsweredCases {
 public:
  LiveCases(std::string reference, std::vector<Answered> given, unsigned long rounds);
  std::size_t size() const override { return names_.size(); }
  const std::string& name(std::size_t i) const override { return names_[i]; }
  OrError<Answered> answer(std::size_t i) override;

 private:
  std::string reference_;
  std::vector<Answered> given_;
  std::vector<std::string> names_;
  std::vector<Case> round_;  // the cases of the round being run
};
