// The files the tool writes and reads, every write checked, and where it
// finds the primesplit beside it.
#pragma once

#include <string>

// Creates path (never overwrites) with data; on failure removes what it
// began and says why in error.
bool write_new_file(const std::string& path, const std::string& data, std::string& error);

bool read_whole_file(const std::string& path, std::string& data, std::string& error);

// Keeps a failing check's input: primesplit-compare-NAME.txt in the current
// directory, else in TMPDIR (or /tmp). A file there with the same input is
// taken as it is. Returns the line that tells the student where it is.
std::string save_input(const std::string& check_name, const std::string& input);

// The directory of this executable, or "" if it cannot be found.
std::string own_directory();

std::string error_text(int error_number);
