#include "run/bwrap_sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#include "run/launcher_protocol.h"
#include "run/process_tree.h"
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

bool is_inside(const std::string& path, const std::string& dir) {
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         path[dir.size()] == '/';
}

// Whether dir is there before the binds: /tmp and /dev/shm (empty tmpfs),
// or what the system's directories, /proc and /dev show.
bool in_layout(const std::string& dir) {
  for (const char* fresh : {"/tmp", "/dev/shm"}) {
    if (dir == fresh) return true;
    if (is_inside(dir, fresh)) return false;
  }
  std::vector<std::string> places = {"/proc", "/dev"};
  places.insert(places.end(), std::begin(system_paths), std::end(system_paths));
  for (const std::string& place : places)
    if (dir == place || is_inside(dir, place)) return true;
  return false;
}

// bwrap makes the directories on the way to what it binds mode 700, which
// closes them to the program's uid when bwrap runs as root: they are made
// first, mode 755.
void add_open_parents(std::vector<std::string>& args, const std::string& path,
                      std::vector<std::string>& made) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string dir = path.substr(0, slash);
    bool known = in_layout(dir);
    for (const std::string& done : made) known = known || done == dir;
    if (known) continue;
    add(args, {"--perms", "0755", "--dir", dir});
    made.push_back(dir);
  }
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

void add_system_paths_for(std::vector<std::string>& args, uid_t uid) {
  if (uid != 0) add(args, {"--perms", "0755", "--dir", "/etc"});
  add_system_paths(args);
}

// A probe that takes longer than this has hung: it is killed.
constexpr int probe_milliseconds = 20000;

// Reads what the probe's bwrap says until it ends, or until the probe's
// time is up; the first record tells whether the launcher ran.
bool read_probe(int status_fd, int diag_fd, std::string& diagnostics) {
  std::string record_bytes;
  pollfd fds[2] = {{status_fd, POLLIN, 0}, {diag_fd, POLLIN, 0}};
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (spent >= probe_milliseconds) return false;
    if (poll(fds, 2, static_cast<int>(probe_milliseconds - spent)) < 0 && errno != EINTR)
      return false;
    char buffer[4096];
    for (pollfd& watched : fds) {
      if (watched.fd < 0 || watched.revents == 0) continue;
      ssize_t got = read(watched.fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        watched.fd = -1;
        continue;
      }
      std::string& into = &watched == &fds[0] ? record_bytes : diagnostics;
      if (into.size() < 65536) into.append(buffer, static_cast<std::size_t>(got));
    }
  }
  LaunchRecord record{};
  if (record_bytes.size() < sizeof record) return false;
  std::memcpy(&record, record_bytes.data(), sizeof record);
  return record.event == LaunchEvent::ready;
}

bool run_probe(const Sandbox& sandbox, std::string& diagnostics) {
  std::vector<std::string> command = sandbox_command(sandbox, {launch_probe});
  std::vector<char*> argv;
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Pipe status_pipe, diag_pipe;
  if (!make_high_pipe(status_pipe) || !make_high_pipe(diag_pipe)) return false;
  Fd null(open("/dev/null", O_RDWR | O_CLOEXEC));
  Fd copy = open_program_copy(sandbox);
  pid_t pid = 0;
  int error = spawn_in_own_group(argv.data(),
                                 {{null.get(), 0},
                                  {null.get(), 1},
                                  {diag_pipe.write.get(), 2},
                                  {null.get(), launch_program_stderr_fd},
                                  {status_pipe.write.get(), launch_status_fd},
                                  {copy.get(), sandbox_copy_fd}},
                                 pid);
  null.reset();
  copy.reset();
  status_pipe.write.reset();
  diag_pipe.write.reset();
  bool ready = error == 0 && read_probe(status_pipe.read.get(), diag_pipe.read.get(), diagnostics);
  if (error) diagnostics = std::strerror(error);
  status_pipe.read.reset();
  diag_pipe.read.reset();
  int status = 0;
  if (error == 0) {
    if (!ready) kill(-pid, SIGKILL);  // it may have hung
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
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
  // the run ends with it. No network, no terminal. Run by root, no user
  // namespace: the launcher keeps only the rights to change user, and
  // gives the program its uid.
  if (sandbox.uid != 0)
    add(args,
        {"--unshare-ipc", "--unshare-pid", "--unshare-net", "--unshare-uts", "--unshare-cgroup-try",
         "--cap-drop", "ALL", "--cap-add", "CAP_SETUID", "--cap-add", "CAP_SETGID"});
  else
    add(args, {"--unshare-all", "--unshare-user", "--disable-userns", "--cap-drop", "ALL"});
  add(args, {"--die-with-parent", "--new-session", "--as-pid-1"});
  add_system_paths_for(args, sandbox.uid);
  // The program may write to /tmp and /dev/shm only, each a tmpfs of the
  // size of the memory limit; the root and /dev, tmpfs of no bound size,
  // are read-only (the devices in /dev stay writable).
  add(args, {"--proc", "/proc", "--dev", "/dev", "--remount-ro", "/dev"});
  // Root's directories would be closed to the program's uid.
  std::initializer_list<std::string> writable = {"--perms", "1777"};
  for (const char* place : {"/dev/shm", "/tmp"}) {
    if (sandbox.uid != 0) add(args, writable);
    if (sandbox.tmp_bytes > 0) add(args, {"--size", std::to_string(sandbox.tmp_bytes)});
    add(args, {"--tmpfs", place});
  }
  std::vector<std::string> made;
  for (const std::string& bind : sandbox.binds) {
    if (sandbox.uid != 0) add_open_parents(args, bind, made);
    add(args, {"--ro-bind", bind, bind});
  }
  if (!sandbox.program_copy.empty()) {
    if (sandbox.uid != 0) add_open_parents(args, sandbox.program_copy, made);
    add(args, {"--perms", "0555", "--ro-bind-data", std::to_string(sandbox_copy_fd),
               sandbox.program_copy});
  }
  for (const std::string& file : sandbox.masked_files) add(args, {"--ro-bind", "/dev/null", file});
  for (const std::string& dir : sandbox.masked_dirs)
    add(args, {"--tmpfs", dir, "--remount-ro", dir});
  add(args, {"--ro-bind", sandbox.launcher, launcher_inside});
  // A fresh, empty working directory, gone with the sandbox.
  if (sandbox.uid != 0) add(args, writable);
  add(args, {"--dir", sandbox.work_dir, "--chdir", sandbox.work_dir, "--remount-ro", "/", "--",
             launcher_inside});
  args.insert(args.end(), launcher_arguments.begin(), launcher_arguments.end());
  return args;
}

Fd open_program_copy(const Sandbox& sandbox) {
  if (sandbox.program_copy.empty()) return Fd();
  Fd opened(open(sandbox.program_copy.c_str(), O_RDONLY | O_CLOEXEC));
  if (!opened.is_open()) return opened;
  // Above the descriptors the launcher is given: a dup2 onto itself would
  // leave it close-on-exec, and bwrap without it.
  return Fd(fcntl(opened.get(), F_DUPFD_CLOEXEC, 10));
}

OrError<void> probe_sandbox(Sandbox& sandbox, std::string& words) {
  if (sandbox.bwrap.empty()) {
    RefusalSigns missing;
    missing.bwrap_found = false;
    return setup_error(explain_refusal(missing).text);
  }
  if (!proc_is_own()) {
    // bwrap reads its child's /proc entries by pid: another process's here.
    words = "/proc is another PID namespace's";
    return setup_error("no sandbox where " + words +
                       " (give it a /proc of its own, as unshare --mount-proc does)");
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
  words = said;
  return setup_error(sandbox.bwrap + " cannot make a sandbox here: " + said + "; " +
                     explain_refusal(observe_refusal(said)).text);
}

bool shows(const std::string& dir, const std::string& path) {
  std::string outer = real_path(dir), inner = real_path(path);
  if (outer == "/") return true;
  return inner == outer || inner.rfind(outer + "/", 0) == 0;
}

bool collides_with_layout(const std::string& dir) {
  if (dir == "/" || is_inside(dir, "/proc") || is_inside(dir, "/dev")) return true;
  std::vector<std::string> places = {"/proc", "/dev", "/tmp", launcher_inside};
  places.insert(places.end(), std::begin(system_paths), std::end(system_paths));
  places.insert(places.end(), std::begin(etc_paths), std::end(etc_paths));
  for (const std::string& place : places)
    if (place == dir || is_inside(place, dir)) return true;
  return false;
}

std::string free_work_dir(const std::vector<std::string>& binds) {
  for (int attempt = 1;; ++attempt) {
    std::string dir = sandbox_working_directory;
    if (attempt > 1) dir.append("-").append(std::to_string(attempt));
    bool taken = false;
    for (const std::string& bind : binds)
      taken = taken || bind == dir || is_inside(bind, dir) || is_inside(dir, bind);
    if (!taken) return dir;
  }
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
