#include "run/sandbox_cleaning.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#ifdef __linux__
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>
#endif

namespace {

// The sandbox's writable places, each a tmpfs of its own.
constexpr const char* writable_places[] = {"/tmp", "/dev/shm"};
// What is left of a run after SIGKILL ends within this (a process stuck in
// the kernel may not); the sandbox is then given up.
constexpr double end_seconds = 2;

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The effective user and group uid while it lives, and the launcher's own
// again after (root keeps the right to change back, the program never had
// it): the program's files and IPC objects are the program's uid's to
// remove, and its processes to kill, where the launcher has no right over
// another user's.
class AsUser {
 public:
  explicit AsUser(uid_t uid) : uid_(uid) {
    if (uid_ == 0) return;
    ok_ = setegid(static_cast<gid_t>(uid_)) == 0 && seteuid(uid_) == 0;
  }
  ~AsUser() {
    if (uid_ == 0) return;
    if (seteuid(0) != 0 || setegid(0) != 0) _exit(1);  // the launcher must not go on as uid
  }
  AsUser(const AsUser&) = delete;
  AsUser& operator=(const AsUser&) = delete;
  bool ok() const { return ok_; }

 private:
  uid_t uid_;
  bool ok_ = true;
};

// Calls each(name) for every entry of the directory dir_fd but . and ..;
// false when it cannot be read.
template <typename Each>
bool for_each_name(int dir_fd, Each each) {
  int copy = dup(dir_fd);
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (!dir) {
    close(copy);
    return false;
  }
  rewinddir(dir);
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) each(name);
  }
  closedir(dir);
  return true;
}

// Only this process shows in the sandbox's /proc: the launcher is its
// PID 1.
bool alone_in_sandbox() {
  int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return false;
  bool alone = true;
  bool read = for_each_name(proc, [&](const char* name) {
    if (name[0] >= '1' && name[0] <= '9' && std::strcmp(name, "1") != 0) alone = false;
  });
  close(proc);
  return read && alone;
}

bool end_other_processes(uid_t uid) {
  double give_up = now() + end_seconds;
  while (true) {
    {
      // From PID 1, every process of the namespace but the caller.
      AsUser as(uid);
      if (as.ok()) kill(-1, SIGKILL);
    }
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (alone_in_sandbox()) return true;
    if (now() >= give_up) return false;
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

const char* path_of(const SandboxLayout& layout, const SandboxLayout::Entry& entry) {
  return layout.paths + entry.path;
}

// dir/name in into, which holds size bytes: false when it does not fit.
bool join(char* into, std::size_t size, const char* dir, const char* name) {
  int length = std::snprintf(into, size, "%s/%s", dir, name);
  return length > 0 && static_cast<std::size_t>(length) < size;
}

void add_entry(SandboxLayout& layout, const char* path, const struct stat& info) {
  std::size_t length = std::strlen(path) + 1;
  if (layout.count == SandboxLayout::most_entries ||
      layout.paths_used + length > sizeof layout.paths) {
    layout.whole = false;
    return;
  }
  std::memcpy(layout.paths + layout.paths_used, path, length);
  layout.entries[layout.count++] = {layout.paths_used, info.st_mode, info.st_uid, info.st_gid,
                                    info.st_dev};
  layout.paths_used += length;
}

void record_under(int dir_fd, const char* path, dev_t device, SandboxLayout& layout) {
  bool read = for_each_name(dir_fd, [&](const char* name) {
    struct stat info {};
    char inner[4096];
    if (!join(inner, sizeof inner, path, name) ||
        fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      layout.whole = false;
      return;
    }
    add_entry(layout, inner, info);
    if (!S_ISDIR(info.st_mode) || info.st_dev != device) return;
    int inner_fd = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner_fd < 0) {
      layout.whole = false;
      return;
    }
    record_under(inner_fd, inner, device, layout);
    close(inner_fd);
  });
  if (!read) layout.whole = false;
}

const SandboxLayout::Entry* find(const SandboxLayout& layout, const char* path) {
  for (std::size_t i = 0; i < layout.count; ++i)
    if (std::strcmp(path_of(layout, layout.entries[i]), path) == 0) return &layout.entries[i];
  return nullptr;
}

// Removes name in dir_fd, a directory with all it holds: a directory the
// program closed to itself (mode 000) is opened again first, as its owner.
// Passes over a directory until it is empty, since what is removed while
// it is read may hide what comes after.
bool remove_all(int dir_fd, const char* name) {
  struct stat info {};
  if (fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode)) return unlinkat(dir_fd, name, 0) == 0;
  if ((info.st_mode & 0700) != 0700 && fchmodat(dir_fd, name, 0700, 0) != 0) return false;
  int inner = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (inner < 0) return false;
  bool removed = true, any = true;
  while (removed && any) {
    any = false;
    removed = for_each_name(inner,
                            [&](const char* each) {
                              any = true;
                              removed = remove_all(inner, each) && removed;
                            }) &&
              removed;
  }
  close(inner);
  return removed && unlinkat(dir_fd, name, AT_REMOVEDIR) == 0;
}

// Removes what the layout does not hold under path, on its own file
// system only.
bool empty_of_new(int dir_fd, const char* path, dev_t device, const SandboxLayout& layout) {
  bool emptied = true;
  for (bool again = true; again && emptied;) {
    again = false;
    emptied = for_each_name(dir_fd,
                            [&](const char* name) {
                              char inner[4096];
                              if (!join(inner, sizeof inner, path, name)) {
                                emptied = remove_all(dir_fd, name) && emptied;
                                again = true;
                                return;
                              }
                              const SandboxLayout::Entry* known = find(layout, inner);
                              if (!known) {
                                emptied = remove_all(dir_fd, name) && emptied;
                                again = true;
                                return;
                              }
                              if (!S_ISDIR(known->mode) || known->device != device) return;
                              int inner_fd = openat(
                                  dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                              if (inner_fd < 0) {
                                emptied = false;
                                return;
                              }
                              emptied = empty_of_new(inner_fd, inner, device, layout) && emptied;
                              close(inner_fd);
                            }) &&
              emptied;
  }
  return emptied;
}

bool empty_places(const SandboxLayout& layout) {
  bool emptied = true;
  for (const char* place : writable_places) {
    struct stat info {};
    int dir_fd = open(place, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0 || fstat(dir_fd, &info) != 0) {
      if (dir_fd >= 0) close(dir_fd);
      return false;
    }
    emptied = empty_of_new(dir_fd, place, info.st_dev, layout) && emptied;
    close(dir_fd);
  }
  return emptied;
}

// Each place of the layout there again with its mode (a program may change
// the mode of what its user owns) and its owner.
bool restore_layout(const SandboxLayout& layout) {
  for (std::size_t i = 0; i < layout.count; ++i) {
    const SandboxLayout::Entry& entry = layout.entries[i];
    const char* path = path_of(layout, entry);
    struct stat info {};
    if (lstat(path, &info) != 0) return false;
    if (info.st_dev != entry.device || (info.st_mode & S_IFMT) != (entry.mode & S_IFMT) ||
        info.st_uid != entry.uid || info.st_gid != entry.gid)
      return false;
    if (info.st_mode != entry.mode && !S_ISLNK(info.st_mode) &&
        chmod(path, entry.mode & 07777) != 0)
      return false;
  }
  return true;
}

#ifdef __linux__
// Calls each(id) for every object listed in /proc/sysvipc/<kind>: the
// second field of each line after the heading; false when none is.
template <typename Each>
bool for_each_ipc_id(const char* kind, Each each) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/sysvipc/%s", kind);
  FILE* file = std::fopen(path, "r");
  if (!file) return false;
  char line[512];
  bool heading = true, any = false;
  while (std::fgets(line, sizeof line, file)) {
    if (heading) {
      heading = false;
      continue;
    }
    long key = 0, id = 0;
    if (std::sscanf(line, "%ld %ld", &key, &id) != 2) continue;
    any = true;
    each(static_cast<int>(id));
  }
  std::fclose(file);
  return any;
}

bool remove_ipc_objects() {
  for_each_ipc_id("shm", [](int id) { shmctl(id, IPC_RMID, nullptr); });
  for_each_ipc_id("msg", [](int id) { msgctl(id, IPC_RMID, nullptr); });
  for_each_ipc_id("sem", [](int id) { semctl(id, 0, IPC_RMID); });
  auto none = [](int) {};
  return !for_each_ipc_id("shm", none) && !for_each_ipc_id("msg", none) &&
         !for_each_ipc_id("sem", none);
}
#else
bool remove_ipc_objects() { return true; }
#endif

}  // namespace

void record_layout(SandboxLayout& layout) {
  layout.count = layout.paths_used = 0;
  layout.whole = true;
  for (const char* place : writable_places) {
    struct stat info {};
    int dir_fd = open(place, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0 || fstat(dir_fd, &info) != 0) {
      if (dir_fd >= 0) close(dir_fd);
      layout.whole = false;
      continue;
    }
    add_entry(layout, place, info);
    record_under(dir_fd, place, info.st_dev, layout);
    close(dir_fd);
  }
}

bool clean_sandbox(const SandboxLayout& layout, uid_t uid) {
  if (!layout.whole || !end_other_processes(uid)) return false;
  bool clean = true;
  {
    AsUser as(uid);
    clean = as.ok() && empty_places(layout) && remove_ipc_objects();
  }
  return restore_layout(layout) && clean;
}
