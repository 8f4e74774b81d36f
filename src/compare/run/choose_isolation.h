// How the graded program runs: in the bubblewrap sandbox where this system
// can make one, else contained alone, which a live run says in one line and
// --tests refuses unless told. Run by root, the program is an unprivileged
// uid either way, and the sandbox shows it so that this uid can run it.
#pragma once

#include <sys/types.h>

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
  uid_t uid = 0;                              // run by root: the uid the program runs as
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
// Fails with a set-up error (no launcher, a wrong --ro-bind, a sandbox
// that cannot be made around program where a bare one can).
OrError<SandboxProbe> probe_isolation(const IsolationRequest& request, const std::string& program);

// How program runs, from the probe, without probing again (the isolation
// may point into sandbox): the program's environment, and in the sandbox
// every copy of primesplit and the frozen set masked where a bind shows
// them. Fails with a set-up error: a wrong --ro-bind, --tests where the
// sandbox cannot be made, or without one a program that its uid cannot
// run.
OrError<Isolation> isolate(const IsolationRequest& request, const SandboxProbe& probe,
                           const std::string& program, Sandbox& sandbox);
