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

// Whether uid, which has no supplementary groups, may do all of want
// (read 4, execute 1) on what info describes.
bool permits(const struct stat& info, uid_t uid, unsigned want) {
  unsigned bits = info.st_uid == uid   ? info.st_mode >> 6
                  : info.st_gid == uid ? info.st_mode >> 3
                                       : info.st_mode;
  return (bits & want) == want;
}

bool is_script(const std::string& path) {
  char start[2] = {};
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  bool script = std::fread(start, 1, 2, file) == 2 && start[0] == '#' && start[1] == '!';
  std::fclose(file);
  return script;
}

// A script's interpreter reads it: it needs read as well as execute.
bool may_run(uid_t uid, const std::string& program) {
  struct stat info {};
  return stat(program.c_str(), &info) == 0 && permits(info, uid, is_script(program) ? 5 : 1);
}

std::string mode_text(const struct stat& info) {
  char text[16];
  std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(info.st_mode & 07777));
  return text;
}

// Without a sandbox, why uid cannot run program: "" when it can. The
// launcher opens the program before it gives up root's rights, so on Linux
// only the file's own mode counts; elsewhere every directory on the way.
std::string blocked_for(uid_t uid, const std::string& program) {
#ifndef __linux__
  std::string real = real_path(program);
  for (std::size_t slash = real.find('/', 1); slash != std::string::npos;
       slash = real.find('/', slash + 1)) {
    std::string dir = real.substr(0, slash);
    struct stat info {};
    if (stat(dir.c_str(), &info) == 0 && !permits(info, uid, 1))
      return escaped(dir) + " is mode " + mode_text(info) + "; move it";
  }
#endif
  struct stat info {};
  if (stat(program.c_str(), &info) != 0 || may_run(uid, program)) return "";
  return escaped(program) + " is mode " + mode_text(info) + "; let others run it (chmod o+rx)";
}

OrError<void> runnable_without_sandbox(const std::string& program, uid_t uid) {
  if (uid == 0) return {};
  std::string blocked = blocked_for(uid, program);
  if (blocked.empty()) return {};
  return setup_error("cannot run " + escaped(program) + " as uid " + std::to_string(uid) + ": " +
                     blocked + " or run this as an ordinary user");
}

// A live run shows the program's whole directory (an interpreter's script
// beside it); --tests the program alone, since submissions and the frozen
// set often share a directory. So does a live run whose directory would
// break the sandbox's layout (/, /tmp) or that the program's uid cannot
// enter (a bound directory keeps its mode). A program that its uid may not
// run is shown as a copy that it may.
OrError<void> plan_binds(const IsolationRequest& request, const std::string& program,
                         Sandbox& sandbox) {
  bool frozen = !request.tests_dir.empty();
  std::string dir = directory_of(program);
  struct stat info {};
  bool alone =
      frozen || collides_with_layout(dir) ||
      (request.uid != 0 && (stat(dir.c_str(), &info) != 0 || !permits(info, request.uid, 1)));
  if (request.uid != 0 && !may_run(request.uid, program)) sandbox.program_copy = program;
  if (!alone)
    sandbox.binds.push_back(dir);
  else if (sandbox.program_copy.empty())
    sandbox.binds.push_back(program);
  for (const std::string& bound : request.ro_binds) {
    // Checked here: bwrap's complaint would read as a system without a sandbox.
    if (stat(bound.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      return setup_error("--ro-bind " + bound + ": not a directory");
    // A bind inside the set shows a part of it.
    if (frozen && (shows(bound, request.tests_dir) || shows(request.tests_dir, bound)))
      return setup_error("--ro-bind " + bound + " would show the program the test set " +
                         request.tests_dir);
    sandbox.binds.push_back(real_path(bound));
  }
  std::vector<std::string> shown = sandbox.binds;
  if (!sandbox.program_copy.empty()) shown.push_back(sandbox.program_copy);
  sandbox.work_dir = free_work_dir(shown);
  return {};
}

// Whether this system can make a sandbox at all, without what this program
// adds to it.
bool bare_sandbox_works(const Sandbox& sandbox) {
  Sandbox bare;
  bare.bwrap = sandbox.bwrap;
  bare.launcher = sandbox.launcher;
  bare.uid = sandbox.uid;
  std::string words;
  return static_cast<bool>(probe_sandbox(bare, words));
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
  sandbox.uid = request.uid;
  sandbox.tmp_bytes = static_cast<std::size_t>(request.memory_mib) * mebibyte;
  if (OrError<void> planned = plan_binds(request, real_path(program), sandbox); !planned)
    return planned.error();
  std::string words;
  OrError<void> made = probe_sandbox(sandbox, words);
  // Never a run without a sandbox where one can be made.
  if (!made && !sandbox.bwrap.empty() && bare_sandbox_works(sandbox))
    return setup_error("the sandbox around " + escaped(program) + " could not be made: " + words);
  probe.works = static_cast<bool>(made);
  if (!made) probe.why_not = made.error().message;
  probe.tmp_bytes = sandbox.tmp_bytes;
  return probe;
}

OrError<Isolation> isolate(const IsolationRequest& request, const SandboxProbe& probe,
                           const std::string& program, Sandbox& sandbox) {
  Isolation isolation;
  isolation.trusted = false;
  // Root can read a non-dumpable process's /proc entries, and much else:
  // the program runs as an unprivileged uid.
  isolation.uid = request.uid;
  isolation.launcher = probe.launcher;
  // Without the sandbox the program works in this tool's directory.
  isolation.environment = program_environment(working_directory(), request.env_names);
  if (request.no_sandbox) {
    if (OrError<void> runnable = runnable_without_sandbox(program, request.uid); !runnable)
      return runnable.error();
    return isolation;
  }
  sandbox.bwrap = probe.bwrap;
  sandbox.launcher = probe.launcher;
  sandbox.uid = request.uid;
  sandbox.tmp_bytes = probe.tmp_bytes;
  if (OrError<void> planned = plan_binds(request, real_path(program), sandbox); !planned)
    return planned.error();
  plan_masks(request, real_path(program), sandbox);
  if (probe.works) {
    isolation.sandbox = &sandbox;
    isolation.environment = program_environment(sandbox.work_dir, request.env_names);
    return isolation;
  }
  if (!request.tests_dir.empty())
    return setup_error("no sandbox for the graded program: " + probe.why_not +
                       "; --no-sandbox grades without one, for trusted programs only");
  if (OrError<void> runnable = runnable_without_sandbox(program, request.uid); !runnable)
    return runnable.error();
  std::fprintf(stderr, "primesplit-compare: running %s without a sandbox: %s\n",
               escaped(program).c_str(), probe.why_not.c_str());
  return isolation;
}
