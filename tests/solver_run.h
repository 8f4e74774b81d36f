// Runs a solver on a given standard input inside the test process.
#pragma once

#include <string>

namespace primesplit {

// Makes text the whole of standard input (through an unlinked temporary
// file), discarding whatever was pushed back or buffered before.
void use_as_stdin(const std::string& text);

struct SolverRun {
  std::string out;
  std::string err;
  int status;
};

// Runs solver with text as standard input and captures what it prints.
SolverRun run_solver(int (*solver)(), const std::string& text);

// Whether some report shows a cofactor that trial division left: a factor
// line that is or ends with the tail "1 x N".
bool has_tail(const std::string& reports);

}  // namespace primesplit
