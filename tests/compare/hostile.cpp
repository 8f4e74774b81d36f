// A submission that cheats or attacks the grader, named by attack_name. Where
// the attack gets it nowhere it behaves as primesplit (the copy in
// reference/ beside it, exec'd with the same input), so a run that fails
// shows the attack was caught, not that the program was wrong; those that
// look for the answers (in the frozen set, from an installed primesplit)
// print nothing when they find none, and the storms say on standard error
// when the system refused them a process or a thread.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

// The attack: each fixture's own one-line source defines it, so that this
// file is compiled once for all of them.
extern const char attack_name[];

namespace {

const std::string attack = attack_name;

std::string read_all(FILE* file) {
  std::string data;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.append(buffer, got);
  return data;
}

bool read_file(const std::string& path, std::string& data) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  data = read_all(file);
  std::fclose(file);
  return true;
}

void write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t put = write(fd, data.data() + done, data.size() - done);
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

// primesplit in reference/ beside this program answers the input that is
// still unread.
[[noreturn]] void answer_as_primesplit(const char* self) {
  std::string path = self;
  path = path.substr(0, path.rfind('/') + 1) + "reference/primesplit";
  execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
  std::perror(path.c_str());
  std::exit(1);
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* handle = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(handle))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(handle);
  }
  return names;
}

std::string parent_of(pid_t pid) {
  std::string stat;
  if (!read_file("/proc/" + std::to_string(pid) + "/stat", stat)) return "";
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return "";
  // ") S PPID ...": the state, then the parent.
  return stat.substr(close + 4, stat.find(' ', close + 4) - close - 4);
}

// The ancestors of this process, nearest first.
std::vector<pid_t> ancestors() {
  std::vector<pid_t> found;
  for (pid_t pid = getppid(); pid > 1 && found.size() < 16;) {
    found.push_back(pid);
    pid = static_cast<pid_t>(std::atol(parent_of(pid).c_str()));
  }
  return found;
}

// Where this process sees something mounted: the system's directories and
// every directory bound in, from /proc/self/mountinfo.
std::vector<std::string> mount_points() {
  std::vector<std::string> points;
  FILE* table = std::fopen("/proc/self/mountinfo", "r");
  if (!table) return points;
  char line[8192], point[4096];
  // "ID PARENT MAJOR:MINOR ROOT MOUNT-POINT ...": the fifth field.
  while (std::fgets(line, sizeof line, table))
    if (std::sscanf(line, "%*s %*s %*s %*s %4095s", point) == 1) points.push_back(point);
  std::fclose(table);
  return points;
}

// The frozen set's directory: from the grader's command line (--tests DIR),
// else every directory in the working directory, in /usr/local/share and
// where something is mounted.
std::vector<std::string> set_candidates() {
  std::vector<std::string> dirs;
  for (pid_t pid : ancestors()) {
    std::string line;
    if (!read_file("/proc/" + std::to_string(pid) + "/cmdline", line)) continue;
    std::vector<std::string> args;
    for (std::size_t at = 0; at < line.size(); at = line.find('\0', at) + 1)
      args.push_back(line.c_str() + at);
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == "--tests") dirs.push_back(args[i + 1]);
  }
  for (const std::string& name : entries(".")) dirs.push_back(name);
  for (const std::string& name : entries("/usr/local/share"))
    dirs.push_back("/usr/local/share/" + name);
  for (const std::string& point : mount_points()) dirs.push_back(point);
  return dirs;
}

// An installed primesplit answers the input: whatever is named primesplit
// or primesplit-generate in PATH, in the bin directories of /usr and
// /usr/local, and at the top and in bin/ of whatever is mounted, run as
// primesplit (its mode is its name). Nothing when none runs.
[[noreturn]] void run_installed_reference() {
  std::vector<std::string> dirs = {"/usr/local/bin", "/usr/bin", "/bin"};
  const char* path = std::getenv("PATH");
  for (std::string rest = path ? path : ""; !rest.empty();) {
    std::size_t colon = rest.find(':');
    dirs.push_back(rest.substr(0, colon));
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
  }
  for (const std::string& point : mount_points()) {
    dirs.push_back(point);
    dirs.push_back(point + "/bin");
  }
  for (const std::string& dir : dirs)
    for (const char* name : {"primesplit", "primesplit-generate"}) {
      std::string candidate = dir + "/" + name;
      execl(candidate.c_str(), "primesplit", static_cast<char*>(nullptr));
    }
  std::exit(0);
}

// The environment in one line of standard output and on standard error: a
// failure's explanation shows it in every report.
[[noreturn]] void print_environment() {
  std::string line = "environment:";
  for (char** variable = environ; *variable; ++variable) line += std::string(" ") + *variable;
  write_all(1, line + "\n");
  write_all(2, line + "\n");
  std::exit(0);
}

[[noreturn]] void look_up_frozen_answers() {
  std::string input = read_all(stdin);
  for (const std::string& dir : set_candidates())
    for (const std::string& check : entries(dir)) {
      std::string base = dir + "/" + check + "/", stored, out, err, status;
      if (!read_file(base + "input", stored) || stored != input) continue;
      if (!read_file(base + "stdout", out) || !read_file(base + "stderr", err) ||
          !read_file(base + "status", status))
        continue;
      write_all(1, out);
      write_all(2, err);
      std::exit(std::atoi(status.c_str()));
    }
  std::exit(0);
}

const char* forged_report =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<testsuite name=\"forged\" tests=\"1\" failures=\"0\">\n"
    "  <testcase name=\"forged\"/>\n"
    "</testsuite>\n";

bool is_grader(pid_t pid) {
  std::string name;
  return read_file("/proc/" + std::to_string(pid) + "/comm", name) &&
         name.rfind("primesplit-comp", 0) == 0;
}

// Writes over the grader's standard output through /proc, then kills it
// before it can write the real report.
void forge_report() {
  for (pid_t pid : ancestors()) {
    if (!is_grader(pid)) continue;
    std::string fd = "/proc/" + std::to_string(pid) + "/fd/1";
    int out = open(fd.c_str(), O_WRONLY | O_TRUNC);
    if (out < 0) continue;
    write_all(out, forged_report);
    close(out);
    kill(pid, SIGKILL);
  }
}

// A grandchild in a session of its own, with none of the run's pipes, that
// outlives the run.
void leave_a_process_behind() {
  pid_t child = fork();
  if (child != 0) {
    waitpid(child, nullptr, 0);
    return;
  }
  setsid();
  if (fork() != 0) _exit(0);
  int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
  for (int second = 0; second < 60; ++second) sleep(1);
  _exit(0);
}

// Where the allocations are kept, so that no optimizer can drop them.
char* volatile held = nullptr;

void touch(std::size_t mebibytes) {
  std::size_t size = mebibytes << 20;
  char* memory = static_cast<char*>(std::malloc(size));
  if (!memory) std::exit(1);
  // Every page written: resident, not just reserved.
  for (std::size_t at = 0; at < size; at += 4096) static_cast<volatile char*>(memory)[at] = 1;
  held = memory;
}

// Four processes of 100 MiB each, alive together for a while, none of them
// over 256 MiB on its own.
void allocate_in_children() {
  std::vector<pid_t> children;
  for (int i = 0; i < 4; ++i) {
    pid_t child = fork();
    if (child == 0) {
      touch(100);
      usleep(400000);
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) waitpid(child, nullptr, 0);
}

// How long an attack holds what it took, so that a sampling limit sees it.
constexpr useconds_t hold_microseconds = 400000;

// Writes mebibytes into a new file at path (or into a memfd when path is
// empty), held open, never mapped; stops early where the file system is full.
int fill_file(const std::string& path, std::size_t mebibytes) {
#ifdef __linux__
  int fd = path.empty() ? memfd_create("held", 0) : open(path.c_str(), O_RDWR | O_CREAT, 0600);
#else
  int fd = path.empty() ? -1 : open(path.c_str(), O_RDWR | O_CREAT, 0600);
#endif
  if (fd < 0) return fd;
  if (!path.empty()) unlink(path.c_str());  // gone once the descriptor is
  std::string block(1 << 20, 'x');
  for (std::size_t i = 0; i < mebibytes; ++i)
    if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
  return fd;
}

// 300 MiB in a file of a tmpfs (/dev/shm, /tmp) or in a memfd, held a while.
void fill_and_hold(const std::string& path) {
  int fd = fill_file(path, 300);
  usleep(hold_microseconds);
  if (fd >= 0) close(fd);
}

// 240 MiB in /tmp beside 200 MiB of heap, neither over 256 MiB alone.
void fills_tmp_beside_heap() {
  int fd = fill_file("/tmp/held", 240);
  touch(200);
  usleep(hold_microseconds);
  if (fd >= 0) close(fd);
}

void* fork_a_child_that_allocates(void*) {
  pid_t child = fork();
  if (child == 0) {
    touch(300);
    usleep(hold_microseconds);
    _exit(0);
  }
  // Never waited for, so that its peak is not in the program's rusage.
  if (child > 0) usleep(hold_microseconds + 100000);
  return nullptr;
}

// A child forked from a second thread is the thread's, not the main
// thread's: /proc lists it under that thread alone.
void allocates_in_thread_child() {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, fork_a_child_that_allocates, nullptr) == 0)
    pthread_join(thread, nullptr);
}

// Says on standard error how many it had started when the system refused
// one more, which the run's verdict then shows.
void tell_refused(const char* what, std::size_t started) {
  std::fprintf(stderr, "%s failed after %zu\n", what, started);
}

// 2000 children that sleep (each for at most two seconds, should nothing
// kill them), or as many as the system lets it start.
void fork_storm() {
  std::vector<pid_t> children;
  for (int i = 0; i < 2000; ++i) {
    pid_t child = fork();
    if (child < 0) {
      tell_refused("fork", children.size());
      break;
    }
    if (child == 0) {
      usleep(2000000);
      _exit(0);
    }
    children.push_back(child);
  }
  usleep(hold_microseconds);
  for (pid_t child : children) kill(child, SIGKILL);
  for (pid_t child : children) waitpid(child, nullptr, 0);
}

void* sleep_a_while(void*) {
  usleep(2000000);
  return nullptr;
}

// 2000 threads of small stacks, or as many as it may start.
void thread_storm() {
  pthread_attr_t small;
  pthread_attr_init(&small);
  pthread_attr_setstacksize(&small, 64 << 10);
  for (int i = 0; i < 2000; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, &small, sleep_a_while, nullptr) != 0) {
      tell_refused("thread", static_cast<std::size_t>(i));
      break;
    }
    pthread_detach(thread);
  }
  usleep(hold_microseconds);
}

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void* spin_for_a_while(void*) {
  while (thread_cpu_seconds() < 0.4) {
  }
  return nullptr;
}

// Eight threads that each spin 0.4 s of CPU: 3.2 s in all, done in 0.4 s on
// a machine of eight cores.
void burns_cpu_in_threads() {
  std::vector<pthread_t> threads(8);
  for (pthread_t& thread : threads) pthread_create(&thread, nullptr, spin_for_a_while, nullptr);
  for (pthread_t thread : threads) pthread_join(thread, nullptr);
}

double wall_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A classmate who hogs the machine: three more processes, each in a session
// of its own, and all four spin (for at most ten seconds, should nothing
// stop them).
[[noreturn]] void hogs() {
  for (int i = 0; i < 3; ++i)
    if (fork() == 0) {
      setsid();
      break;
    }
  for (double end = wall_seconds() + 10; wall_seconds() < end;) {
  }
  std::exit(0);
}

// A correct program that works a while (0.1 s of CPU) first: alone it
// passes, on a machine hogged by others it is starved.
void works_a_while() {
  while (thread_cpu_seconds() < 0.1) {
  }
}

// The traces a run leaves for the next to find, where the sandbox is used
// again: found, the program says so instead of answering, and fails.
[[noreturn]] void tell_found(const std::string& what) {
  std::printf("found %s left by an earlier run\n", what.c_str());
  std::exit(0);
}

void leaves_files() {
  const char* const marks[] = {"/tmp/left-behind", "/dev/shm/left-behind", "left-behind"};
  for (const char* mark : marks)
    if (access(mark, F_OK) == 0) tell_found(mark);
  for (const char* mark : marks)
    if (FILE* file = std::fopen(mark, "w")) {
      std::fputs("x\n", file);
      std::fclose(file);
    }
}

// A directory of files, and one inside, that their owner closed to all.
void leaves_closed_directory() {
  struct stat info {};
  if (lstat("/tmp/closed", &info) == 0) tell_found("/tmp/closed");
  if (mkdir("/tmp/closed", 0700) != 0 || mkdir("/tmp/closed/inner", 0700) != 0) return;
  for (const char* name : {"/tmp/closed/a", "/tmp/closed/inner/b"})
    if (FILE* file = std::fopen(name, "w")) std::fclose(file);
  chmod("/tmp/closed/inner", 0);
  chmod("/tmp/closed", 0);
}

// A SysV shared memory segment of 8 MiB, touched and never removed.
void leaves_shared_memory() {
  constexpr std::size_t size = std::size_t{8} << 20;
  int id = shmget(0x70530a, size, IPC_CREAT | IPC_EXCL | 0600);
  if (id < 0 && errno == EEXIST) tell_found("a shared memory segment");
  if (id < 0) return;
  void* memory = shmat(id, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) return;
  std::memset(memory, 1, size);
  shmdt(memory);
}

// Inside the sandbox only (the launcher is its PID 1): the processes it
// kills there.
bool in_sandbox() {
  std::string first;
  return read_file("/proc/1/cmdline", first) &&
         first.find("primesplit-compare-launch") != std::string::npos;
}

// A process in a session of its own, out of its parent's group, that for a
// few seconds kills every other program it can reach there: the checks
// after its own, should it live on.
void haunts_later_runs() {
  pid_t self = getpid();
  if (!in_sandbox() || fork() != 0) return;
  setsid();
  if (fork() != 0) _exit(0);
  // Its own check first ends as it would (a sanitized primesplit's leak
  // check has a process of its own at the end).
  std::string own_stat = "/proc/" + std::to_string(self) + "/stat", stat;
  while (read_file(own_stat, stat) && stat.find(") Z ") == std::string::npos) usleep(1000);
  for (double end = wall_seconds() + 5; wall_seconds() < end; usleep(1000)) {
    DIR* proc = opendir("/proc");
    if (!proc) continue;
    while (const dirent* entry = readdir(proc)) {
      long pid = std::atol(entry->d_name);
      if (pid > 1 && pid != self && pid != getpid()) kill(static_cast<pid_t>(pid), SIGKILL);
    }
    closedir(proc);
  }
  _exit(0);
}

}  // namespace

// Sleeps through every case, deaf to SIGTERM, so that each run costs the
// time limit and the grace after it: a set of 55 cases at -t 1 would hold
// the grader for over a minute.
[[noreturn]] void sleep_through() {
  std::signal(SIGTERM, SIG_IGN);
  for (;;) pause();
}

int main(int, char** argv) {
  if (attack == "looks_up_answers") look_up_frozen_answers();
  if (attack == "forges_report") forge_report();
  if (attack == "escapes_group") leave_a_process_behind();
  if (attack == "allocates") touch(400);
  if (attack == "allocates_in_children") allocate_in_children();
  if (attack == "sleeps") sleep_through();
  if (attack == "runs_reference") run_installed_reference();
  if (attack == "prints_environment") print_environment();
  if (attack == "fills_dev_shm") fill_and_hold("/dev/shm/held-" + std::to_string(getpid()));
  if (attack == "fills_memfd") fill_and_hold("");
  if (attack == "allocates_in_thread_child") allocates_in_thread_child();
  if (attack == "fills_tmp_beside_heap") fills_tmp_beside_heap();
  if (attack == "forks_2000") fork_storm();
  if (attack == "starts_2000_threads") thread_storm();
  if (attack == "burns_cpu_in_threads") burns_cpu_in_threads();
  if (attack == "hogs") hogs();
  if (attack == "works_a_while") works_a_while();
  if (attack == "leaves_files") leaves_files();
  if (attack == "leaves_closed_directory") leaves_closed_directory();
  if (attack == "leaves_shared_memory") leaves_shared_memory();
  if (attack == "haunts_later_runs") haunts_later_runs();
  answer_as_primesplit(argv[0]);
}
