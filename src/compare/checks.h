// The named inputs of a run: the fixed checks of the input rules and the
// report format, and the inputs derived from one instance.
#pragma once

#include <string>
#include <vector>

struct Check {
  std::string name;
  std::string input;
};

std::vector<Check> fixed_checks();

// What is done to an instance, in this order; the first keeps it as it is.
inline constexpr const char* derivations[] = {"",     "no-final-zero", "stray-letter",
                                              "crlf", "101-digits",    "100-digits"};
inline constexpr int derivation_count = 6;

// The name of derivation d of the instance called base ("random-3-crlf").
std::string derived_name(const std::string& base, int d);

// The instance itself and the inputs made from it, named after base.
std::vector<Check> derived_checks(const std::string& base, const std::string& instance);

// What primesplit did on a check: the answer a program must give.
struct Expected {
  std::string out;
  std::string err;
  int status = 0;
  double seconds = 0;  // primesplit's wall time
};
