// How the graded program runs: in the bubblewrap sandbox where this system
// can make one, else contained alone, which a live run says in one line and
// --tests refuses unless told. Run by root, the program is an unprivileged
// uid either way, and the sandbox shows it so that this uid can run it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "run/bwrap_sandbox.h"
#include "run/error.h"
#include "run/run_program.h"

struct IsolationRequest {
  bool no_sandbox = false;            // --no-sandbox
  std::string tests_dir;              // --tests, or "" in a live run
  std::vector<std::string> ro_binds;  // --ro-bind
  long memory_mib = 0;                // -m, also the size of the sandbox's /tmp
  uid_t uid = 0;                      // run by root: the uid the program runs as
};

// Finds the launcher, probes the sandbox once around program and fills
// isolation (which may point into sandbox). Fails with a set-up error: no
// sandbox for --tests, none around this program where a bare one can be
// made, or a program that its uid cannot run without one.
bool isolate(const IsolationRequest& request, const std::string& program, Sandbox& sandbox,
             Isolation& isolation, Error& error);
