// A frozen test set: each check's input and primesplit's answer in files
// that a teacher can read, edit and commit.
//
//   DIR/README             this layout, in words
//   DIR/NNN-NAME/input     standard input of the check
//   DIR/NNN-NAME/stdout    primesplit's standard output
//   DIR/NNN-NAME/stderr    primesplit's standard error
//   DIR/NNN-NAME/status    primesplit's exit status, a number and a newline
//   DIR/NNN-NAME/time      primesplit's wall time in seconds, a number and a newline
//
// The checks run in the order of NNN.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "checks.h"

struct FrozenCheck {
  Check check;
  Expected expected;
  std::string input_path;
};

// Makes DIR (or takes it when empty) and writes its README.
bool begin_test_set(const std::string& dir, std::string& error);

// Writes check number index (from 1) of total.
bool add_to_test_set(const std::string& dir, std::size_t index, std::size_t total,
                     const Check& check, const Expected& expected, std::string& error);

// Removes every file and directory that the two functions above made.
void remove_test_set();

bool read_test_set(const std::string& dir, std::vector<FrozenCheck>& checks, std::string& error);
