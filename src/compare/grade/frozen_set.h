// A frozen test set: each case's input and primesplit's answer in files
// that a teacher can read, edit and commit.
//
//   DIR/README             this layout, in words
//   DIR/NNN-NAME/input     standard input of the case
//   DIR/NNN-NAME/stdout    primesplit's standard output
//   DIR/NNN-NAME/stderr    primesplit's standard error
//   DIR/NNN-NAME/status    primesplit's exit status, a number and a newline
//   DIR/NNN-NAME/time      primesplit's wall time in seconds, a number and a newline
//
// The cases run in the order of NNN. Dot-files and README are not cases;
// nothing else may be there.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "grade/cases.h"
#include "run/error.h"

// A set being written. It owns the files and directories it has made and
// removes them when destroyed, unless kept: a set is whole or not there.
// What it has written stays visible in DIR meanwhile.
class TestSetWriter {
 public:
  explicit TestSetWriter(std::string dir) : dir_(std::move(dir)) {}
  ~TestSetWriter();
  TestSetWriter(const TestSetWriter&) = delete;
  TestSetWriter& operator=(const TestSetWriter&) = delete;

  // Makes DIR (or takes it when empty) and writes its README.
  OrError<void> begin();
  // Writes case number index (from 1) of total.
  OrError<void> add(std::size_t index, std::size_t total, const Case& named,
                    const Expected& expected);
  // Writes the case as DIR/NUMBER-NAME.
  OrError<void> add_numbered(const std::string& number, const Case& named,
                             const Expected& expected);
  // The set is complete: leave it.
  void keep() { kept_ = true; }

 private:
  OrError<void> make_directory(const std::string& path);
  OrError<void> add_file(const std::string& path, const std::string& data);

  std::string dir_;
  std::vector<std::string> files_;
  std::vector<std::string> directories_;
  bool kept_ = false;
};

// Every entry of DIR but dot-files and README must be a case: a directory
// NNN-NAME with the five files. Any other entry, or a file that cannot be
// read, is a set-up error that names it.
OrError<std::vector<Answered>> read_test_set(const std::string& dir);

// The NNN of the case after the last of DIR, as wide as the last one's;
// an error when DIR is not a set that reads whole, or already has a case
// named name.
OrError<std::string> next_case_number(const std::string& dir, const std::string& name);

// A name that a case may take: the portable file-name characters (letters,
// digits, '.', '_', '-'), not starting with '.' or '-'.
bool is_case_name(const std::string& name);
