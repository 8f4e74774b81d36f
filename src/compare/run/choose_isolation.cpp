#include "run/choose_isolation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "run/files.h"
#include "run/launcher_protocol.h"
#include "run/memory_limit.h"

namespace {

// Beside this tool in a build tree, in libexec/primesplit when installed.
bool find_launcher(std::string& launcher, Error& error) {
  std::string dir = own_directory();
  for (const char* place : {"/", "/../libexec/primesplit/"}) {
    launcher = dir + place + launcher_name;
    if (!dir.empty() && access(launcher.c_str(), X_OK) == 0) return true;
  }
  error = setup_error(std::string("cannot find ") + launcher_name + " beside this program or in " +
                      dir + "/../libexec/primesplit");
  return false;
}

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// A live run shows the program's whole directory (an interpreter's script
// beside it); --tests the program alone, since submissions and the frozen
// set often share a directory.
bool plan_binds(const IsolationRequest& request, const std::string& program, Sandbox& sandbox,
                Error& error) {
  bool frozen = !request.tests_dir.empty();
  sandbox.binds.push_back(frozen ? program : directory_of(program));
  for (const std::string& dir : request.ro_binds) {
    // Checked here: bwrap's complaint would read as a system without a sandbox.
    struct stat info {};
    if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      error = setup_error("--ro-bind " + dir + ": not a directory");
      return false;
    }
    if (frozen && shows(dir, request.tests_dir)) {
      error = setup_error("--ro-bind " + dir + " would show the program the test set " +
                          request.tests_dir);
      return false;
    }
    sandbox.binds.push_back(real_path(dir));
  }
  return true;
}

}  // namespace

bool probe_isolation(const IsolationRequest& request, const std::string& program,
                     SandboxProbe& probe, Error& error) {
  probe = SandboxProbe{};
  if (!find_launcher(probe.launcher, error)) return false;
  if (request.no_sandbox) return true;
  Sandbox sandbox;
  sandbox.bwrap = probe.bwrap = find_in_path("bwrap");
  sandbox.launcher = probe.launcher;
  sandbox.as_nobody = geteuid() == 0;
  sandbox.tmp_bytes = static_cast<std::size_t>(request.memory_mib) * mebibyte;
  if (!plan_binds(request, real_path(program), sandbox, error)) return false;
  OrError<void> made = probe_sandbox(sandbox);
  probe.works = static_cast<bool>(made);
  if (!made) probe.why_not = made.error().message;
  probe.tmp_bytes = sandbox.tmp_bytes;
  return true;
}

bool isolate(const IsolationRequest& request, const SandboxProbe& probe, const std::string& program,
             Sandbox& sandbox, Isolation& isolation, Error& error) {
  isolation = Isolation{};
  isolation.trusted = false;
  // Root can read a non-dumpable process's /proc entries: without a
  // sandbox the program is nobody.
  isolation.as_nobody = geteuid() == 0;
  isolation.launcher = probe.launcher;
  if (request.no_sandbox) return true;
  sandbox.bwrap = probe.bwrap;
  sandbox.launcher = probe.launcher;
  sandbox.as_nobody = isolation.as_nobody;
  sandbox.tmp_bytes = probe.tmp_bytes;
  if (!plan_binds(request, real_path(program), sandbox, error)) return false;
  if (probe.works) {
    isolation.sandbox = &sandbox;
    return true;
  }
  if (!request.tests_dir.empty()) {
    error = setup_error("no sandbox for the graded program: " + probe.why_not +
                        "; --no-sandbox grades without one, for trusted programs only");
    return false;
  }
  std::fprintf(stderr, "primesplit-compare: running %s without a sandbox: %s\n", program.c_str(),
               probe.why_not.c_str());
  return true;
}
