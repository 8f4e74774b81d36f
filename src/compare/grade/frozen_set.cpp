#include "grade/frozen_set.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "run/files.h"

namespace {

constexpr const char* readme =
    "A frozen test set of primesplit-compare: each check in a directory NNN-NAME,\n"
    "run in the order of NNN, holding five files:\n"
    "  input   what the program reads on standard input\n"
    "  stdout  what primesplit wrote on standard output\n"
    "  stderr  what primesplit wrote on standard error\n"
    "  status  primesplit's exit status, a number and a newline\n"
    "  time    primesplit's wall time in seconds, a number and a newline\n"
    "Grade a program with: primesplit-compare --tests DIR PROGRAM\n"
    "Add a check with:     primesplit-compare --add-test DIR NAME INPUT\n"
    "Checks may be edited, added or removed; keep each one's five files.\n"
    "Apart from dot-files and this README, anything else here is an error.\n";

std::string seconds_line(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f\n", seconds);
  return text;
}

bool is_empty_directory(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return false;
  bool empty = true;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") empty = false;
  }
  closedir(dir);
  return empty;
}

// "007-one" is case "one"; anything else in DIR is not a case.
bool case_name(const std::string& entry, std::string& name) {
  std::size_t dash = entry.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == entry.size()) return false;
  for (std::size_t i = 0; i < dash; ++i)
    if (entry[i] < '0' || entry[i] > '9') return false;
  name = entry.substr(dash + 1);
  return true;
}

bool parse_number(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end != text.c_str() && (*end == '\n' || *end == '\0');
}

bool read_case(const std::string& path, Answered& frozen, std::string& error) {
  std::string status, time;
  frozen.input_path = path + "/input";
  if (!read_whole_file(frozen.input_path, frozen.named.input, error) ||
      !read_whole_file(path + "/stdout", frozen.expected.out, error) ||
      !read_whole_file(path + "/stderr", frozen.expected.err, error) ||
      !read_whole_file(path + "/status", status, error) ||
      !read_whole_file(path + "/time", time, error))
    return false;
  double value = 0;
  if (!parse_number(status, value) || value < 0 || value > 255 ||
      value != static_cast<int>(value)) {
    error = path + "/status does not hold an exit status (0 to 255)";
    return false;
  }
  frozen.expected.status = static_cast<int>(value);
  if (!parse_number(time, frozen.expected.seconds) || frozen.expected.seconds < 0) {
    error = path + "/time does not hold a number of seconds";
    return false;
  }
  return true;
}

}  // namespace

TestSetWriter::~TestSetWriter() {
  if (kept_) return;
  for (auto file = files_.rbegin(); file != files_.rend(); ++file) unlink(file->c_str());
  for (auto dir = directories_.rbegin(); dir != directories_.rend(); ++dir) rmdir(dir->c_str());
}

bool TestSetWriter::make_directory(const std::string& path, std::string& error) {
  if (mkdir(path.c_str(), 0755) == 0) {
    directories_.push_back(path);
    return true;
  }
  error = "cannot make the directory " + path + ": " + error_text(errno);
  return false;
}

bool TestSetWriter::add_file(const std::string& path, const std::string& data, std::string& error) {
  if (!write_new_file(path, data, error)) return false;
  files_.push_back(path);
  return true;
}

bool TestSetWriter::begin(std::string& error) {
  struct stat info {};
  if (stat(dir_.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode) || !is_empty_directory(dir_)) {
      error = dir_ + " exists and is not an empty directory";
      return false;
    }
  } else if (!make_directory(dir_, error)) {
    return false;
  }
  return add_file(dir_ + "/README", readme, error);
}

bool TestSetWriter::add(std::size_t index, std::size_t total, const Case& named,
                        const Expected& expected, std::string& error) {
  int width = std::max(3, static_cast<int>(std::to_string(total).size()));
  char number[32];
  std::snprintf(number, sizeof number, "%0*zu", width, index);
  return add_numbered(number, named, expected, error);
}

bool TestSetWriter::add_numbered(const std::string& number, const Case& named,
                                 const Expected& expected, std::string& error) {
  std::string path = dir_ + "/" + number + "-" + named.name;
  return make_directory(path, error) && add_file(path + "/input", named.input, error) &&
         add_file(path + "/stdout", expected.out, error) &&
         add_file(path + "/stderr", expected.err, error) &&
         add_file(path + "/status", std::to_string(expected.status) + "\n", error) &&
         add_file(path + "/time", seconds_line(expected.seconds), error);
}

namespace {

bool is_directory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The case directories of DIR, in the order they run; any other entry but
// dot-files and README is an error.
bool case_entries(const std::string& dir, std::vector<std::string>& entries, std::string& error) {
  DIR* listing = opendir(dir.c_str());
  if (!listing) {
    error = "cannot read the test set " + dir + ": " + error_text(errno);
    return false;
  }
  std::string stray;
  while (dirent* entry = readdir(listing)) {
    std::string entry_name = entry->d_name, name;
    if (entry_name[0] == '.' || entry_name == "README") continue;
    if (case_name(entry_name, name) && is_directory(dir + "/" + entry_name))
      entries.push_back(entry_name);
    else if (stray.empty() || entry_name < stray)
      stray = entry_name;  // the first by name, so the message does not depend on the listing
  }
  closedir(listing);
  if (!stray.empty()) {
    error = dir + "/" + stray +
            " is not a check: each entry of a test set is a directory NNN-NAME (dot-files and "
            "README aside)";
    return false;
  }
  if (entries.empty()) {
    error = dir + " holds no checks (directories named NNN-NAME); make one with --make-tests";
    return false;
  }
  // By number, so that a case added as 1000-... after 999-... comes last.
  std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    unsigned long na = std::strtoul(a.c_str(), nullptr, 10),
                  nb = std::strtoul(b.c_str(), nullptr, 10);
    return na != nb ? na < nb : a < b;
  });
  return true;
}

}  // namespace

bool read_test_set(const std::string& dir, std::vector<Answered>& cases, std::string& error) {
  std::vector<std::string> entries;
  if (!case_entries(dir, entries, error)) return false;
  for (const std::string& entry : entries) {
    Answered frozen;
    case_name(entry, frozen.named.name);
    if (!read_case(dir + "/" + entry, frozen, error)) return false;
    cases.push_back(std::move(frozen));
  }
  return true;
}

bool is_case_name(const std::string& name) {
  if (name.empty() || name[0] == '.' || name[0] == '-') return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
      return false;
  return true;
}

bool next_case_number(const std::string& dir, const std::string& name, std::string& number,
                      std::string& error) {
  std::vector<Answered> cases;
  if (!read_test_set(dir, cases, error)) return false;
  std::vector<std::string> entries;
  case_entries(dir, entries, error);
  for (const std::string& entry : entries) {
    std::string existing;
    case_name(entry, existing);
    if (existing != name) continue;
    error = dir + " has a check named " + name + " already: " + entry;
    return false;
  }
  const std::string& last = entries.back();
  std::size_t width = last.find('-');
  std::string next = std::to_string(std::strtoul(last.c_str(), nullptr, 10) + 1);
  number = std::string(width > next.size() ? width - next.size() : 0, '0') + next;
  return true;
}
