// How the graded program runs: in the bubblewrap sandbox where this system
// can make one, else contained alone (as nobody when this tool is root),
// which a live run says in one line and --tests refuses unless told.
#pragma once

#include <string>
#include <vector>

#include "run/bwrap_sandbox.h"
#include "run/error.h"
#include "run/run_program.h"

struct IsolationRequest {
  bool no_sandbox = false;                    // --no-sandbox
  std::string tests_dir;                      // --tests, or "" in a live run
  std::vector<std::string> ro_binds;          // --ro-bind
  long memory_mib = 0;                        // -m, also the size of the sandbox's /tmp
  std::vector<std::string> env_names;         // --env
  std::vector<std::string> reference_copies;  // find_reference_copies, masked where shown
};

// Finds the launcher, probes the sandbox once around program and fills
// isolation (which may point into sandbox): the program's environment, and
// in the sandbox every copy of primesplit and the frozen set masked where a
// bind shows them. Fails with a set-up error.
bool isolate(const IsolationRequest& request, const std::string& program, Sandbox& sandbox,
             Isolation& isolation, Error& error);
