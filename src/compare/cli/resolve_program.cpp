#include "cli/resolve_program.h"

#include <sys/stat.h>

#include "run/escaping.h"
#include "run/files.h"
#include "run/reference_copies.h"

namespace {

bool same_file(const std::string& a, const std::string& b) {
  struct stat x {
  }, y{};
  return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

}  // namespace

OrError<std::string> resolve_program(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (is_executable_file(name)) return name;
    struct stat info {};
    bool exists = stat(name.c_str(), &info) == 0;
    return usage_error("cannot run " + escaped(name) +
                       (exists ? ": not an executable file" : ": no such file"));
  }
  std::string program = find_in_path(name);
  if (!program.empty()) return program;
  return usage_error("cannot run " + escaped(name) +
                     ": not found in PATH as an executable file (a shell builtin cannot be "
                     "checked; give a path such as ./" +
                     escaped(name) + ")");
}

OrError<void> differs_from_reference(const std::string& name, const std::string& program,
                                     const std::string& reference) {
  if (reference.empty()) return {};
  // A copy is primesplit too, whatever its name.
  const char* what = same_file(program, reference)    ? " is primesplit itself"
                     : same_bytes(program, reference) ? " is a copy of primesplit"
                                                      : nullptr;
  if (!what) return {};
  return usage_error(escaped(name) + what + ", the reference (" + escaped(reference) +
                     "): give your own program");
}
