#include "run/run_uids.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

namespace {

constexpr unsigned long long highest_uid = 4294967294ULL;  // (uid_t)-1 means "no change"

bool parse_uid(const std::string& text, uid_t& uid) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  if (value < 1 || value > highest_uid) return false;
  uid = static_cast<uid_t>(value);
  return true;
}

// Held open until this process ends: the lock is the claim.
std::vector<int> held_locks;

// Root's own directory for the locks, made if need be.
OrError<std::string> lock_directory() {
  for (const char* run : {"/run", "/var/run"}) {
    struct stat info {};
    if (stat(run, &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    std::string dir = std::string(run) + "/primesplit-compare";
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return setup_error("cannot claim uids to run programs as: " + dir + ": " +
                         std::strerror(errno));
    if (lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0 &&
        (info.st_mode & 077) == 0)
      return dir;
    return setup_error("cannot claim uids to run programs as: " + dir + " is not root's alone");
  }
  return setup_error(
      "cannot claim uids to run programs as: no /run or /var/run to keep the locks in");
}

// Locks uid for this tool: false when another instance holds it.
OrError<bool> lock_uid(const std::string& dir, uid_t uid) {
  std::string path = dir + "/uid-" + std::to_string(uid);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return setup_error("cannot claim uid " + std::to_string(uid) + ": " + path + ": " +
                       std::strerror(errno));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  held_locks.push_back(fd);
  return true;
}

void release_last_lock() {
  close(held_locks.back());
  held_locks.pop_back();
}

bool in_range(const UidRange& range, unsigned long long id) {
  return id >= range.first && id <= range.last;
}

// The Name and the four Uid figures of a /proc/PID/status, read into a
// buffer of the caller's: a scan of every process allocates nothing.
[[maybe_unused]] bool process_uids(const char* pid, char (&name)[64],
                                   unsigned long long (&ids)[4]) {
  char path[sizeof(dirent::d_name) + 16], text[4096];
  std::snprintf(path, sizeof path, "/proc/%s/status", pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return false;
  text[got] = '\0';
  name[0] = '\0';
  std::sscanf(text, "Name: %63s", name);
  const char* uid_line = std::strstr(text, "\nUid:");
  return uid_line && std::sscanf(uid_line + 1, "Uid: %llu %llu %llu %llu", &ids[0], &ids[1],
                                 &ids[2], &ids[3]) == 4;
}

// What each uid of range owns, one thing said for each: processes first.
std::map<uid_t, std::string> owners(const UidRange& range) {
  std::map<uid_t, std::string> owned;
#ifdef __linux__
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      char name[64];
      unsigned long long ids[4];
      if (!process_uids(entry->d_name, name, ids)) continue;
      for (unsigned long long id : ids)
        if (in_range(range, id) && owned.count(static_cast<uid_t>(id)) == 0)
          owned.emplace(static_cast<uid_t>(id),
                        "it owns process " + std::string(entry->d_name) + " (" + name + ")");
    }
    closedir(proc);
  }
#endif
  const char* tmpdir = std::getenv("TMPDIR");
  for (const char* dir : {"/tmp", "/var/tmp", "/dev/shm", tmpdir}) {
    if (!dir || !*dir) continue;
    DIR* handle = opendir(dir);
    if (!handle) continue;
    while (const dirent* entry = readdir(handle)) {
      struct stat info {};
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0 ||
          fstatat(dirfd(handle), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        continue;
      for (unsigned long long id : {info.st_uid, info.st_gid})
        if (in_range(range, id) && owned.count(static_cast<uid_t>(id)) == 0) {
          std::string path = dir;
          owned.emplace(static_cast<uid_t>(id),
                        "it owns " + path + (path.back() == '/' ? "" : "/") + entry->d_name);
        }
    }
    closedir(handle);
  }
  return owned;
}

// Whether uid exists in this user namespace (a container's maps only some):
// a uid that does not cannot be taken.
bool is_mapped(uid_t uid) {
  FILE* map = std::fopen("/proc/self/uid_map", "r");
  if (!map) return true;  // no user namespaces here
  unsigned long long inside = 0, outside = 0, count = 0;
  bool mapped = false;
  while (!mapped && std::fscanf(map, "%llu %llu %llu", &inside, &outside, &count) == 3)
    mapped = uid >= inside && uid - inside < count;
  std::fclose(map);
  return mapped;
}

// The name in a passwd or group file whose third field is id, or "". Read
// straight from the file: the name service would load its modules into
// this process for a question that local accounts answer.
std::string named_in(const char* file_name, uid_t id) {
  FILE* file = std::fopen(file_name, "re");
  if (!file) return "";
  char line[1024];
  std::string found;
  while (found.empty() && std::fgets(line, sizeof line, file)) {
    char* first = std::strchr(line, ':');
    char* second = first ? std::strchr(first + 1, ':') : nullptr;
    if (!second) continue;
    char* end = nullptr;
    unsigned long long number = std::strtoull(second + 1, &end, 10);
    if (end != second + 1 && *end == ':' && number == id) found.assign(line, first);
  }
  std::fclose(file);
  return found;
}

std::string account_of(uid_t uid) {
  if (std::string user = named_in("/etc/passwd", uid); !user.empty())
    return "it is the user " + user;
  if (std::string group = named_in("/etc/group", uid); !group.empty())
    return "it is the number of the group " + group;
  return "";
}

// A process of a uid whose lock was free is most often the last of another
// instance of this tool, killed as it ended and not yet gone: it is given
// this long to go before the uid is passed over.
constexpr int settle_milliseconds = 500;
constexpr int settle_step_milliseconds = 20;

// What uid still owns once a process it owns has had its moment to end.
std::string settled_use(uid_t uid, std::string use) {
  for (int waited = 0; waited < settle_milliseconds && use.rfind("it owns process ", 0) == 0;
       waited += settle_step_milliseconds) {
    timespec step{0, settle_step_milliseconds * 1000000L};
    nanosleep(&step, nullptr);
    std::map<uid_t, std::string> owned = owners({uid, uid});
    auto found = owned.find(uid);
    use = found == owned.end() ? std::string() : found->second;
  }
  return use;
}

std::string range_text(const UidRange& range) {
  return std::to_string(range.first) + "-" + std::to_string(range.last);
}

}  // namespace

bool parse_uid_range(const std::string& text, UidRange& range) {
  std::size_t dash = text.find('-');
  if (dash == std::string::npos) return false;
  UidRange read;
  if (!parse_uid(text.substr(0, dash), read.first) ||
      !parse_uid(text.substr(dash + 1), read.last) || read.first > read.last)
    return false;
  range = read;
  return true;
}

OrError<std::vector<uid_t>> claim_run_uids(const UidRange& range, std::size_t count,
                                           std::vector<std::string>& notes) {
  std::vector<uid_t> uids;
  unsigned long long unmapped = 0;
  OrError<std::string> dir = lock_directory();
  if (!dir) return dir.error();
  std::map<uid_t, std::string> owned = owners(range);
  for (unsigned long long id = range.first; id <= range.last && uids.size() < count; ++id) {
    uid_t uid = static_cast<uid_t>(id);
    OrError<bool> locked = lock_uid(*dir, uid);
    if (!locked) return locked.error();
    if (!*locked) continue;  // another instance of this tool runs programs as it
    if (!is_mapped(uid)) {
      release_last_lock();
      ++unmapped;
      continue;
    }
    std::string use = account_of(uid);
    if (auto found = owned.find(uid); use.empty() && found != owned.end())
      use = settled_use(uid, found->second);
    if (use.empty()) {
      uids.push_back(uid);
      continue;
    }
    release_last_lock();
    notes.push_back("uid " + std::to_string(uid) + " of --uid-range is not used: " + use);
  }
  if (uids.size() == count) return uids;
  std::string needed = count == 1 ? "one is needed" : std::to_string(count) + " are needed";
  if (unmapped > 0)
    needed += "; " + std::to_string(unmapped) + " of those tried are not in this user namespace";
  std::string free = uids.empty() ? "no uid of --uid-range " + range_text(range) + " is free"
                     : uids.size() == 1
                         ? "only 1 uid of --uid-range " + range_text(range) + " is free"
                         : "only " + std::to_string(uids.size()) + " uids of --uid-range " +
                               range_text(range) + " are free";
  return setup_error(free + " (" + needed + "): give another range, or a smaller -j");
}
