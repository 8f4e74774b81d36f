#include "grade/frozen_set.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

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

// The case's five files, read in this order: the first that fails is named.
OrError<void> read_case(const std::string& path, Answered& frozen) {
  frozen.input_path = path + "/input";
  std::string status, time;
  for (auto [file, into] : {std::pair{frozen.input_path, &frozen.named.input},
                            {path + "/stdout", &frozen.expected.out},
                            {path + "/stderr", &frozen.expected.err},
                            {path + "/status", &status},
                            {path + "/time", &time}}) {
    OrError<std::string> text = read_whole_file(file);
    if (!text) return text.error();
    *into = std::move(*text);
  }
  double value = 0;
  if (!parse_number(status, value) || value < 0 || value > 255 || value != static_cast<int>(value))
    return setup_error(path + "/status does not hold an exit status (0 to 255)");
  frozen.expected.status = static_cast<int>(value);
  if (!parse_number(time, frozen.expected.seconds) || frozen.expected.seconds < 0)
    return setup_error(path + "/time does not hold a number of seconds");
  return {};
}

}  // namespace

TestSetWriter::~TestSetWriter() {
  if (kept_) return;
  for (auto file = files_.rbegin(); file != files_.rend(); ++file) unlink(file->c_str());
  for (auto dir = directories_.rbegin(); dir != directories_.rend(); ++dir) rmdir(dir->c_str());
}

OrError<void> TestSetWriter::make_directory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0)
    return setup_error("cannot make the directory " + path + ": " + error_text(errno));
  directories_.push_back(path);
  return {};
}

OrError<void> TestSetWriter::add_file(const std::string& path, const std::string& data) {
  OrError<void> written = write_new_file(path, data);
  if (written) files_.push_back(path);
  return written;
}

OrError<void> TestSetWriter::begin() {
  struct stat info {};
  if (stat(dir_.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode) || !is_empty_directory(dir_))
      return setup_error(dir_ + " exists and is not an empty directory");
  } else if (OrError<void> made = make_directory(dir_); !made) {
    return made;
  }
  return add_file(dir_ + "/README", readme);
}

OrError<void> TestSetWriter::add(std::size_t index, std::size_t total, const Case& named,
                                 const Expected& expected) {
  int width = std::max(3, static_cast<int>(std::to_string(total).size()));
  char number[32];
  std::snprintf(number, sizeof number, "%0*zu", width, index);
  return add_numbered(number, named, expected);
}

OrError<void> TestSetWriter::add_numbered(const std::string& number, const Case& named,
                                          const Expected& expected) {
  std::string path = dir_ + "/" + number + "-" + named.name;
  if (OrError<void> made = make_directory(path); !made) return made;
  for (auto [file, data] :
       {std::pair{"/input", &named.input}, {"/stdout", &expected.out}, {"/stderr", &expected.err}})
    if (OrError<void> added = add_file(path + file, *data); !added) return added;
  if (OrError<void> added = add_file(path + "/status", std::to_string(expected.status) + "\n");
      !added)
    return added;
  return add_file(path + "/time", seconds_line(expected.seconds));
}

namespace {

bool is_directory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The case directories of DIR, in the order they run; any other entry but
// dot-files and README is an error.
OrError<std::vector<std::string>> case_entries(const std::string& dir) {
  DIR* listing = opendir(dir.c_str());
  if (!listing) return setup_error("cannot read the test set " + dir + ": " + error_text(errno));
  std::vector<std::string> entries;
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
  if (!stray.empty())
    return setup_error(dir + "/" + stray +
                       " is not a check: each entry of a test set is a directory NNN-NAME "
                       "(dot-files and README aside)");
  if (entries.empty())
    return setup_error(dir +
                       " holds no checks (directories named NNN-NAME); make one with --make-tests");
  // By number, so that a case added as 1000-... after 999-... comes last.
  std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    unsigned long na = std::strtoul(a.c_str(), nullptr, 10),
                  nb = std::strtoul(b.c_str(), nullptr, 10);
    return na != nb ? na < nb : a < b;
  });
  return entries;
}

}  // namespace

OrError<std::vector<Answered>> read_test_set(const std::string& dir) {
  OrError<std::vector<std::string>> entries = case_entries(dir);
  if (!entries) return entries.error();
  std::vector<Answered> cases;
  for (const std::string& entry : *entries) {
    Answered frozen;
    case_name(entry, frozen.named.name);
    if (OrError<void> read = read_case(dir + "/" + entry, frozen); !read) return read.error();
    cases.push_back(std::move(frozen));
  }
  return cases;
}

bool is_case_name(const std::string& name) {
  if (name.empty() || name[0] == '.' || name[0] == '-') return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
      return false;
  return true;
}

OrError<std::string> next_case_number(const std::string& dir, const std::string& name) {
  if (OrError<std::vector<Answered>> cases = read_test_set(dir); !cases) return cases.error();
  OrError<std::vector<std::string>> entries = case_entries(dir);
  if (!entries) return entries.error();
  for (const std::string& entry : *entries) {
    std::string existing;
    case_name(entry, existing);
    if (existing == name)
      return setup_error(dir + " has a check named " + name + " already: " + entry);
  }
  const std::string& last = entries->back();
  std::size_t width = last.find('-');
  std::string next = std::to_string(std::strtoul(last.c_str(), nullptr, 10) + 1);
  return std::string(width > next.size() ? width - next.size() : 0, '0') + next;
}
