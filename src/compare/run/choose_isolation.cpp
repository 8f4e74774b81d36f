#include "run/choose_isolation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "run/escaping.h"
#include "run/files.h"
#include "run/launcher_protocol.h"
#include "run/program_environment.h"

namespace {

constexpr std::size_t mebibyte = 1 << 20;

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
    // A bind inside the set shows a part of it.
    if (frozen && (shows(dir, request.tests_dir) || shows(request.tests_dir, dir))) {
      error = setup_error("--ro-bind " + dir + " would show the program the test set " +
                          request.tests_dir);
      return false;
    }
    sandbox.binds.push_back(real_path(dir));
  }
  return true;
}

// What a bind shows of primesplit or of the answers, shown empty; never
// the program itself, which a student may have named primesplit.
void plan_masks(const IsolationRequest& request, const std::string& program, Sandbox& sandbox) {
  for (const std::string& copy : request.reference_copies)
    if (copy != program && sandbox_shows(sandbox, copy)) sandbox.masked_files.push_back(copy);
  if (!request.tests_dir.empty() && sandbox_shows(sandbox, request.tests_dir))
    sandbox.masked_dirs.push_back(real_path(request.tests_dir));
}

std::string working_directory() {
  char buffer[PATH_MAX + 1];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : "/";
}

}  // namespace

bool isolate(const IsolationRequest& request, const std::string& program, Sandbox& sandbox,
             Isolation& isolation, Error& error) {
  isolation = Isolation{};
  isolation.trusted = false;
  // Root can read a non-dumpable process's /proc entries: without a
  // sandbox the program is nobody.
  isolation.as_nobody = geteuid() == 0;
  std::string launcher;
  if (!find_launcher(launcher, error)) return false;
  set_launcher(launcher);
  // Without the sandbox the program works in this tool's directory.
  isolation.environment = program_environment(working_directory(), request.env_names);
  if (request.no_sandbox) return true;
  sandbox.bwrap = find_in_path("bwrap");
  sandbox.launcher = launcher;
  sandbox.as_nobody = isolation.as_nobody;
  sandbox.tmp_bytes = static_cast<std::size_t>(request.memory_mib) * mebibyte;
  if (!plan_binds(request, real_path(program), sandbox, error)) return false;
  plan_masks(request, real_path(program), sandbox);
  std::string why;
  if (probe_sandbox(sandbox, why)) {
    isolation.sandbox = &sandbox;
    isolation.environment = program_environment(sandbox_working_directory, request.env_names);
    return true;
  }
  if (!request.tests_dir.empty()) {
    error = setup_error("no sandbox for the graded program: " + why +
                        "; --no-sandbox grades without one, for trusted programs only");
    return false;
  }
  std::fprintf(stderr, "primesplit-compare: running %s without a sandbox: %s\n",
               escaped(program).c_str(), why.c_str());
  return true;
}
