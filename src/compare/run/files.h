// The files the tool writes and reads, every write verified, and where it
// finds the primesplit beside it.
#pragma once

#include <string>

#include "run/error.h"

// Each fails with a set-up error that names the file and the system's
// reason.

// Creates path (never overwrites) with data; on failure removes what it
// began.
OrError<void> write_new_file(const std::string& path, const std::string& data);

OrError<std::string> read_whole_file(const std::string& path);

// Writes data to a new file beside path, then renames it to path: path is
// whole, or as it was. With data empty and check_only, only tries whether
// that can be done, leaving nothing.
OrError<void> replace_file(const std::string& path, const std::string& data,
                           bool check_only = false);

struct SavedInput {
  std::string path;
  bool by_earlier_run = false;  // the file was there already, with this input
};

// Keeps a failing case's input: primesplit-compare-NAME.txt in the current
// directory, else in TMPDIR (or /tmp). A file there with the same input is
// taken as it is.
OrError<SavedInput> save_input(const std::string& case_name, const std::string& input);

// A regular file that this process may execute.
bool is_executable_file(const std::string& path);

// The first executable file named name in PATH, or "".
std::string find_in_path(const std::string& name);

// The directory of this executable, or "" if it cannot be found.
std::string own_directory();

std::string error_text(int error_number);
