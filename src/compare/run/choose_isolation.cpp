#include "run/choose_isolation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "run/escaping.h"
#include "run/files.h"
#include "run/launcher_protocol.h"
#include "run/program_environment.h"
#include "run/reference_copies.h"
#include "run/usage_watch.h"

namespace {

// Beside this tool in a build tree, in libexec/primesplit when installed.
OrError<std::string> find_launcher() {
  std::string dir = own_directory();
  for (const char* place : {"/", "/../libexec/primesplit/"}) {
    std::string launcher = dir + place + launcher_name;
    if (!dir.empty() && access(launcher.c_str(), X_OK) == 0) return launcher;
  }
  return setup_error(std::string("cannot find ") + launcher_name + " beside this program or in " +
                     dir + "/../libexec/primesplit");
}

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// A live run shows the program's whole directory (an interpreter's script
// beside it); --tests the program alone, since submissions and the frozen
// set often share a directory.
OrError<void> plan_binds(const IsolationRequest& request, const std::string& program,
                         Sandbox& sandbox) {
  bool frozen = !request.tests_dir.empty();
  sandbox.binds.push_back(frozen ? program : directory_of(program));
  for (const std::string& dir : request.ro_binds) {
    // Checked here: bwrap's complaint would read as a system without a sandbox.
    struct stat info {};
    if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      return setup_error("--ro-bind " + dir + ": not a directory");
    // A bind inside the set shows a part of it.
    if (frozen && (shows(dir, request.tests_dir) || shows(request.tests_dir, dir)))
      return setup_error("--ro-bind " + dir + " would show the program the test set " +
                         request.tests_dir);
    sandbox.binds.push_back(real_path(dir));
  }
  return {};
}

// What a bind shows of primesplit or of the answers, shown empty; never
// the program itself, which a student may have named primesplit. Not in
// the probe: a mask that fails on a run is a set-up error, not a system
// without a sandbox.
void plan_masks(const IsolationRequest& request, const std::string& program, Sandbox& sandbox) {
  std::vector<std::string> copies = request.reference_copies;
  // A live run shows the program's directory, which its submission fills.
  if (request.tests_dir.empty())
    for (std::string& copy : reference_copies_beside(request.reference, directory_of(program)))
      copies.push_back(std::move(copy));
  for (const std::string& copy : copies)
    if (copy != program && sandbox_shows(sandbox, copy)) sandbox.masked_files.push_back(copy);
  if (!request.tests_dir.empty() && sandbox_shows(sandbox, request.tests_dir))
    sandbox.masked_dirs.push_back(real_path(request.tests_dir));
}

std::string working_directory() {
  char buffer[PATH_MAX + 1];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : "/";
}

}  // namespace

OrError<SandboxProbe> probe_isolation(const IsolationRequest& request, const std::string& program) {
  SandboxProbe probe;
  OrError<std::string> launcher = find_launcher();
  if (!launcher) return launcher.error();
  probe.launcher = std::move(*launcher);
  if (request.no_sandbox) return probe;
  Sandbox sandbox;
  sandbox.bwrap = probe.bwrap = find_in_path("bwrap");
  sandbox.launcher = probe.launcher;
  sandbox.as_nobody = geteuid() == 0;
  sandbox.tmp_bytes = static_cast<std::size_t>(request.memory_mib) * mebibyte;
  if (OrError<void> planned = plan_binds(request, real_path(program), sandbox); !planned)
    return planned.error();
  OrError<void> made = probe_sandbox(sandbox);
  probe.works = static_cast<bool>(made);
  if (!made) probe.why_not = made.error().message;
  probe.tmp_bytes = sandbox.tmp_bytes;
  return probe;
}

OrError<Isolation> isolate(const IsolationRequest& request, const SandboxProbe& probe,
                           const std::string& program, Sandbox& sandbox) {
  Isolation isolation;
  isolation.trusted = false;
  // Root can read a non-dumpable process's /proc entries: without a
  // sandbox the program is nobody.
  isolation.as_nobody = geteuid() == 0;
  isolation.launcher = probe.launcher;
  // Without the sandbox the program works in this tool's directory.
  isolation.environment = program_environment(working_directory(), request.env_names);
  if (request.no_sandbox) return isolation;
  sandbox.bwrap = probe.bwrap;
  sandbox.launcher = probe.launcher;
  sandbox.as_nobody = isolation.as_nobody;
  sandbox.tmp_bytes = probe.tmp_bytes;
  if (OrError<void> planned = plan_binds(request, real_path(program), sandbox); !planned)
    return planned.error();
  plan_masks(request, real_path(program), sandbox);
  if (probe.works) {
    isolation.sandbox = &sandbox;
    isolation.environment = program_environment(sandbox_working_directory, request.env_names);
    return isolation;
  }
  if (!request.tests_dir.empty())
    return setup_error("no sandbox for the graded program: " + probe.why_not +
                       "; --no-sandbox grades without one, for trusted programs only");
  std::fprintf(stderr, "primesplit-compare: running %s without a sandbox: %s\n",
               escaped(program).c_str(), probe.why_not.c_str());
  return isolation;
}
