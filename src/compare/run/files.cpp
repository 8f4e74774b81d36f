#include "run/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

#include "run/fd.h"

std::string error_text(int error_number) { return std::strerror(error_number); }

OrError<void> write_new_file(const std::string& path, const std::string& data) {
  Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd.is_open()) return setup_error("cannot create " + path + ": " + error_text(errno));
  std::size_t written = 0;
  while (written < data.size()) {
    ssize_t put = write(fd.get(), data.data() + written, data.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) break;
    written += static_cast<std::size_t>(put);
  }
  int write_error = written < data.size() ? errno : 0;
  if (!fd.close() && write_error == 0) write_error = errno;
  if (write_error == 0) return {};
  unlink(path.c_str());
  return setup_error("cannot write " + path + ": " + error_text(write_error));
}

OrError<void> replace_file(const std::string& path, const std::string& data, bool check_only) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return setup_error("cannot write " + path + ": not a regular file");  // no rename replaces it
  std::string partial = path + ".partial-" + std::to_string(getpid());
  if (OrError<void> written = write_new_file(partial, data); !written) return written;
  if (check_only) {
    unlink(partial.c_str());
    return {};
  }
  if (rename(partial.c_str(), path.c_str()) == 0) return {};
  Error error = setup_error("cannot write " + path + ": " + error_text(errno));
  unlink(partial.c_str());
  return error;
}

OrError<std::string> read_whole_file(const std::string& path) {
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.is_open()) return setup_error("cannot read " + path + ": " + error_text(errno));
  std::string data;
  char buffer[65536];
  ssize_t got;
  while ((got = read(fd.get(), buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return setup_error("cannot read " + path + ": " + error_text(errno));
    data.append(buffer, static_cast<std::size_t>(got));
  }
  return data;
}

OrError<SavedInput> save_input(const std::string& case_name, const std::string& input) {
  Error last = setup_error("");
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string directories[] = {".", tmpdir && *tmpdir ? tmpdir : "/tmp"};
  for (const std::string& directory : directories) {
    for (int copy = 1; copy < 100; ++copy) {
      std::string name = "primesplit-compare-" + case_name;
      if (copy > 1) name += std::string("-") + std::to_string(copy);
      std::string path = directory == "." ? name + ".txt" : directory + "/" + name + ".txt";
      if (OrError<std::string> existing = read_whole_file(path)) {
        if (*existing != input) continue;
        return SavedInput{path, true};
      }
      OrError<void> written = write_new_file(path, input);
      if (written) return SavedInput{path, false};
      last = written.error();
      break;  // this directory cannot take it
    }
  }
  return last;
}

bool is_executable_file(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string own_directory() {
  char path[PATH_MAX + 1];
#ifdef __APPLE__
  uint32_t size = sizeof path;
  char found[PATH_MAX + 1];
  if (_NSGetExecutablePath(found, &size) != 0 || !realpath(found, path)) return "";
#else
  ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
  if (length <= 0) return "";
  path[length] = '\0';
#endif
  std::string whole = path;
  std::size_t slash = whole.rfind('/');
  return slash == std::string::npos ? "" : whole.substr(0, slash == 0 ? 1 : slash);
}

std::string find_in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = end == start ? "." : dirs.substr(start, end - start);
    if (is_executable_file(dir + "/" + name)) return dir + "/" + name;
    start = end + 1;
  }
  return "";
}
