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

bool resolve_program(const std::string& name, std::string& program, Error& error) {
  if (name.find('/') != std::string::npos) {
    program = name;
    if (is_executable_file(name)) return true;
    struct stat info {};
    bool exists = stat(name.c_str(), &info) == 0;
    error = usage_error("cannot run " + escaped(name) +
                        (exists ? ": not an executable file" : ": no such file"));
    return false;
  }
  program = find_in_path(name);
  if (!program.empty()) return true;
  program = name;
  error = usage_error("cannot run " + escaped(name) +
                      ": not found in PATH as an executable file (a shell builtin cannot be "
                      "checked; give a path such as ./" +
                      escaped(name) + ")");
  return false;
}

bool differs_from_reference(const std::string& name, const std::string& program,
                            const std::string& reference, Error& error) {
  if (reference.empty()) return true;
  // A copy is primesplit too, whatever its name.
  const char* what = same_file(program, reference)    ? " is primesplit itself"
                     : same_bytes(program, reference) ? " is a copy of primesplit"
                                                      : nullptr;
  if (!what) return true;
  error = usage_error(escaped(name) + what + ", the reference (" + escaped(reference) +
                      "): give your own program");
  return false;
}
