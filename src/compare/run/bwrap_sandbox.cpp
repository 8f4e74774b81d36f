#include "run/bwrap_sandbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "run/launcher_protocol.h"
#include "run/sandbox_refusal.h"
#include "run/spawn.h"

namespace {

// What programs and interpreters need from the system: a directory is
// bound read-only, a symbolic link (merged /usr) made again.
constexpr const char* system_paths[] = {"/usr",   "/bin",   "/sbin",  "/lib",
                                        "/lib32", "/lib64", "/libx32"};
// The parts of /etc the dynamic loader and the C library read.
constexpr const char* etc_paths[] = {"/etc/ld.so.cache", "/etc/ld.so.conf", "/etc/ld.so.conf.d",
                                     "/etc/alternatives", "/etc/localtime"};

// Where the launcher is inside, so that no path of this tool's shows there.
constexpr const char* launcher_inside = "/run/primesplit-compare-launch";

void add(std::vector<std::string>& args, std::initializer_list<std::string> more) {
  args.insert(args.end(), more);
}

void add_system_paths(std::vector<std::string>& args) {
  for (const char* path : system_paths) {
    struct stat info {};
    if (lstat(path, &info) != 0) continue;
    if (S_ISLNK(info.st_mode)) {
      char target[PATH_MAX + 1];
      ssize_t length = readlink(path, target, PATH_MAX);
      if (length <= 0) continue;
      add(args, {"--symlink", std::string(target, static_cast<std::size_t>(length)), path});
    } else if (S_ISDIR(info.st_mode)) {
      add(args, {"--ro-bind", path, path});
    }
  }
  for (const char* path : etc_paths) add(args, {"--ro-bind-try", path, path});
}

// Reads what the probe's bwrap says until it ends; the first record tells
// whether the launcher ran.
bool read_probe(int status_fd, int diag_fd, std::string& diagnostics) {
  LaunchRecord record{};
  bool ready = read(status_fd, &record, sizeof record) == static_cast<ssize_t>(sizeof record) &&
               record.event == LaunchEvent::ready;
  char buffer[4096];
  ssize_t got;
  while ((got = read(diag_fd, buffer, sizeof buffer)) > 0 && diagnostics.size() < 65536)
    diagnostics.append(buffer, static_cast<std::size_t>(got));
  return ready;
}

bool run_probe(const Sandbox& sandbox, std::string& diagnostics) {
  std::vector<std::string> command = sandbox_command(sandbox, {launch_probe});
  std::vector<char*> argv;
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Pipe status_pipe, diag_pipe;
  if (!make_high_pipe(status_pipe) || !make_high_pipe(diag_pipe)) return false;
  Fd null(open("/dev/null", O_RDWR | O_CLOEXEC));
  pid_t pid = 0;
  int error = spawn_in_own_group(argv.data(),
                                 {{null.get(), 0},
                                  {null.get(), 1},
                                  {diag_pipe.write.get(), 2},
                                  {null.get(), launch_program_stderr_fd},
                                  {status_pipe.write.get(), launch_status_fd}},
                                 pid);
  null.reset();
  status_pipe.write.reset();
  diag_pipe.write.reset();
  bool ready = error == 0 && read_probe(status_pipe.read.get(), diag_pipe.read.get(), diagnostics);
  if (error) diagnostics = std::strerror(error);
  status_pipe.read.reset();
  diag_pipe.read.reset();
  int status = 0;
  if (error == 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  return ready && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string first_line(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  return line.empty() ? "it made none and said nothing" : line;
}

}  // namespace

std::string real_path(const std::string& path) {
  char buffer[PATH_MAX + 1];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

std::vector<std::string> sandbox_command(const Sandbox& sandbox,
                                         const std::vector<std::string>& launcher_arguments) {
  std::vector<std::string> args{sandbox.bwrap};
  // A PID namespace whose first process is the launcher: every process of
  // the run ends with it. No network, no terminal, no new namespaces inside.
  add(args, {"--unshare-all", "--unshare-user", "--disable-userns", "--cap-drop", "ALL",
             "--die-with-parent", "--new-session", "--as-pid-1"});
  if (sandbox.as_nobody)
    add(args, {"--uid", std::to_string(nobody_id), "--gid", std::to_string(nobody_id)});
  add_system_paths(args);
  // The program may write to /tmp and /dev/shm only, each a tmpfs of the
  // size of the memory limit; the root and /dev, tmpfs of no bound size,
  // are read-only (the devices in /dev stay writable).
  add(args, {"--proc", "/proc", "--dev", "/dev", "--remount-ro", "/dev"});
  for (const char* place : {"/dev/shm", "/tmp"}) {
    if (sandbox.tmp_bytes > 0) add(args, {"--size", std::to_string(sandbox.tmp_bytes)});
    add(args, {"--tmpfs", place});
  }
  for (const std::string& bind : sandbox.binds) add(args, {"--ro-bind", bind, bind});
  for (const std::string& file : sandbox.masked_files) add(args, {"--ro-bind", "/dev/null", file});
  for (const std::string& dir : sandbox.masked_dirs)
    add(args, {"--tmpfs", dir, "--remount-ro", dir});
  add(args, {"--ro-bind", sandbox.launcher, launcher_inside});
  add(args, {"--dir", sandbox_working_directory, "--chdir", sandbox_working_directory,
             "--remount-ro", "/", "--", launcher_inside});
  args.insert(args.end(), launcher_arguments.begin(), launcher_arguments.end());
  return args;
}

OrError<void> probe_sandbox(Sandbox& sandbox) {
  if (sandbox.bwrap.empty()) {
    RefusalSigns missing;
    missing.bwrap_found = false;
    return setup_error(explain_refusal(missing).text);
  }
  std::string diagnostics;
  if (run_probe(sandbox, diagnostics)) return {};
  // bwrap before 0.10 has no --size: its /tmp is then as large as tmpfs allows.
  if (sandbox.tmp_bytes > 0) {
    Sandbox unsized = sandbox;
    unsized.tmp_bytes = 0;
    std::string ignored;
    if (run_probe(unsized, ignored)) {
      sandbox.tmp_bytes = 0;
      return {};
    }
  }
  std::string said = first_line(diagnostics);
  if (said.back() == '.') said.pop_back();
  return setup_error(sandbox.bwrap + " cannot make a sandbox here: " + said + "; " +
                     explain_refusal(observe_refusal(said)).text);
}

bool shows(const std::string& dir, const std::string& path) {
  std::string outer = real_path(dir), inner = real_path(path);
  if (outer == "/") return true;
  return inner == outer || inner.rfind(outer + "/", 0) == 0;
}

bool sandbox_shows(const Sandbox& sandbox, const std::string& path) {
  for (const char* dir : system_paths) {
    struct stat info {};
    // A link is made again inside, and shows what /usr shows.
    if (lstat(dir, &info) == 0 && S_ISDIR(info.st_mode) && shows(dir, path)) return true;
  }
  for (const char* etc : etc_paths)
    if (access(etc, F_OK) == 0 && shows(etc, path)) return true;
  for (const std::string& bind : sandbox.binds)
    if (shows(bind, path)) return true;
  return false;
}
