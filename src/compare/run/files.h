// The files the tool writes and reads, every write verified, and where it
// finds the primesplit beside it.
#pragma once

#include <string>

// Creates path (never overwrites) with data; on failure removes what it
// began and says why in error.
bool write_new_file(const std::string& path, const std::string& data, std::string& error);

bool read_whole_file(const std::string& path, std::string& data, std::string& error);

// Writes data to a new file beside path, then renames it to path: path is
// whole, or as it was. With data empty and check_only, only tries whether
// that can be done, leaving nothing.
bool replace_file(const std::string& path, const std::string& data, std::string& error,
                  bool check_only = false);

struct SavedInput {
  std::string path;
  bool by_earlier_run = false;  // the file was there already, with this input
};

// Keeps a failing case's input: primesplit-compare-NAME.txt in the current
// directory, else in TMPDIR (or /tmp). A file there with the same input is
// taken as it is.
bool save_input(const std::string& case_name, const std::string& input, SavedInput& saved,
                std::string& error);

// A regular file that this process may execute.
bool is_executable_file(const std::string& path);

// The first executable file named name in PATH, or "".
std::string find_in_path(const std::string& name);

// The directory of this executable, or "" if it cannot be found.
std::string own_directory();

std::string error_text(int error_number);
