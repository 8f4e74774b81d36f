#include "run/reference_copies.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "run/bwrap_sandbox.h"
#include "run/files.h"
#include "run/program_environment.h"

namespace {

// primesplit's names: any build of it, older or stripped, answers by them.
constexpr const char* reference_names[] = {"primesplit", "primesplit-generate"};

// Where the reference would be found; the search takes each once.
std::vector<std::string> search_directories(const std::vector<std::string>& binds) {
  std::vector<std::string> dirs;
  if (std::string own = own_directory(); !own.empty()) dirs.push_back(own);
  const char* path = std::getenv("PATH");
  for (const std::string& list : {std::string(path ? path : ""), std::string(system_path)}) {
    std::size_t start = 0;
    while (start <= list.size()) {
      std::size_t end = std::min(list.find(':', start), list.size());
      dirs.push_back(end == start ? "." : list.substr(start, end - start));
      start = end + 1;
    }
  }
  for (const char* dir : {"/usr/bin", "/usr/local/bin"}) dirs.push_back(dir);
  for (const std::string& dir : binds) {
    dirs.push_back(dir);
    dirs.push_back(dir + "/bin");
  }
  for (std::string& dir : dirs) dir = real_path(dir);
  std::sort(dirs.begin(), dirs.end());
  dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
  return dirs;
}

bool read_some(int fd, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    ssize_t part = read(fd, buffer + got, size - got);
    if (part < 0 && errno == EINTR) continue;
    if (part < 0) return false;
    if (part == 0) break;
    got += static_cast<std::size_t>(part);
  }
  return true;
}

struct Reference {
  bool found = false;
  struct stat info {};
  std::string path;
};

bool has_reference_name(const std::string& name) {
  for (const char* reference_name : reference_names)
    if (name == reference_name) return true;
  return false;
}

// The name of the file a chain of links ends at, followed a hop at a time:
// /usr/bin holds hundreds of links, and a whole realpath of each would cost
// more than the rest of the search.
std::string final_name(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    char target[PATH_MAX];
    ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length <= 0) break;  // not a link: the chain ends here
    std::string next(target, static_cast<std::size_t>(length));
    path = next[0] == '/' ? next : path.substr(0, path.rfind('/') + 1) + next;
  }
  return path.substr(path.rfind('/') + 1);
}

// A link counts by its own name and by its target's.
bool is_copy(const std::string& name, const std::string& path, bool link, const struct stat& info,
             const Reference& reference) {
  if (has_reference_name(name)) return true;
  if (link && has_reference_name(final_name(path))) return true;
  if (!reference.found) return false;
  if (info.st_dev == reference.info.st_dev && info.st_ino == reference.info.st_ino) return true;
  return info.st_size == reference.info.st_size && same_bytes(path, reference.path);
}

void add_copies_in(const std::string& dir, const Reference& reference,
                   std::vector<std::string>& copies) {
  DIR* handle = opendir(dir.c_str());
  if (!handle) return;
  while (const dirent* entry = readdir(handle)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir == "/" ? "/" + name : dir + "/" + name;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    bool link = entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
    if (is_copy(name, path, link, info, reference)) copies.push_back(real_path(path));
  }
  closedir(handle);
}

}  // namespace

bool same_bytes(const std::string& a, const std::string& b) {
  int first = open(a.c_str(), O_RDONLY | O_CLOEXEC);
  if (first < 0) return false;
  int second = open(b.c_str(), O_RDONLY | O_CLOEXEC);
  if (second < 0) {
    close(first);
    return false;
  }
  struct stat first_info {
  }, second_info{};
  bool same = fstat(first, &first_info) == 0 && fstat(second, &second_info) == 0 &&
              first_info.st_size == second_info.st_size;
  char x[65536], y[65536];
  while (same) {
    std::size_t got_x = 0, got_y = 0;
    same = read_some(first, x, sizeof x, got_x) && read_some(second, y, sizeof y, got_y) &&
           got_x == got_y && std::memcmp(x, y, got_x) == 0;
    if (got_x == 0) break;
  }
  close(first);
  close(second);
  return same;
}

namespace {

Reference known_reference(const std::string& reference) {
  Reference known;
  known.path = reference;
  known.found = !reference.empty() && stat(reference.c_str(), &known.info) == 0 &&
                S_ISREG(known.info.st_mode);
  return known;
}

std::vector<std::string> copies_in(const std::vector<std::string>& dirs,
                                   const std::string& reference) {
  const Reference known = known_reference(reference);
  std::vector<std::string> copies;
  for (const std::string& dir : dirs) add_copies_in(dir, known, copies);
  std::sort(copies.begin(), copies.end());
  copies.erase(std::unique(copies.begin(), copies.end()), copies.end());
  return copies;
}

}  // namespace

std::vector<std::string> find_reference_copies(const std::string& reference,
                                               const std::vector<std::string>& binds) {
  return copies_in(search_directories(binds), reference);
}

std::vector<std::string> reference_copies_beside(const std::string& reference,
                                                 const std::string& dir) {
  return copies_in({dir, dir + "/bin"}, reference);
}
