#include "run/program_environment.h"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// ASAN_OPTIONS, UBSAN_OPTIONS and the like: a student's program built with
// a sanitizer reads them.
bool is_sanitizer_options(const std::string& name) {
  const std::string suffix = "SAN_OPTIONS";
  return name.size() > suffix.size() &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool has_name(const std::vector<std::string>& environment, const std::string& name) {
  for (const std::string& variable : environment)
    if (variable.compare(0, name.size() + 1, name + "=") == 0) return true;
  return false;
}

void add_unless_named(std::vector<std::string>& environment, const std::string& name,
                      const std::string& value) {
  if (!has_name(environment, name)) environment.push_back(name + "=" + value);
}

}  // namespace

bool is_variable_name(const std::string& name) {
  return !name.empty() && name.find('=') == std::string::npos;
}

std::vector<std::string> program_environment(const std::string& home,
                                             const std::vector<std::string>& passed) {
  std::vector<std::string> environment;
  for (const std::string& name : passed)
    if (const char* value = std::getenv(name.c_str())) add_unless_named(environment, name, value);
  add_unless_named(environment, "LANG", "C.UTF-8");
  add_unless_named(environment, "HOME", home);
  add_unless_named(environment, "PATH", system_path);
  if (const char* zone = std::getenv("TZ")) add_unless_named(environment, "TZ", zone);
  for (char** variable = environ; *variable; ++variable) {
    const char* equals = std::strchr(*variable, '=');
    if (!equals) continue;
    std::string name(*variable, static_cast<std::size_t>(equals - *variable));
    if (is_sanitizer_options(name)) add_unless_named(environment, name, equals + 1);
  }
  return environment;
}
