// How the graded program runs: in the bubblewrap sandbox where this system
// can make one, else contained alone (as nobody when this tool is root),
// which a live run says in one line and --tests refuses unless told.
#pragma once

#include <cstddef>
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
  std::string reference;                      // primesplit, or "": matched beside the program
};

// What a command line learns once, before its first program runs: where
// the launcher is and whether this system can make the sandbox (else why
// not). Every program's isolation, here or in a class run's worker, takes
// it as it is.
struct SandboxProbe {
  std::string launcher;
  std::string bwrap;          // "" when not installed
  bool works = false;         // false too with --no-sandbox, which does not probe
  std::size_t tmp_bytes = 0;  // /tmp's size as this bwrap takes it
  std::string why_not;        // when it does not work
};

// Finds the launcher and makes the sandbox once around program's --probe.
// Fails with a set-up error (no launcher, a wrong --ro-bind).
OrError<SandboxProbe> probe_isolation(const IsolationRequest& request, const std::string& program);

// How program runs, from the probe, without probing again (the isolation
// may point into sandbox): the program's environment, and in the sandbox
// every copy of primesplit and the frozen set masked where a bind shows
// them. Fails with a set-up error: a wrong --ro-bind, or --tests where the
// sandbox cannot be made.
OrError<Isolation> isolate(const IsolationRequest& request, const SandboxProbe& probe,
                           const std::string& program, Sandbox& sandbox);
