// The command line: options read with getopt_long, and what to do.
#pragma once

#include <string>
#include <vector>

#include "error.h"
#include "report.h"

enum class Action { grade, make_tests, help, version };

struct Options {
  Action action = Action::grade;
  double seconds = 10;
  bool keep_going = false;
  Format format = Format::text;
  std::string input_file, make_dir, tests_dir;
  std::string program;  // as given
  unsigned long count = 0;
};

// Reads and validates the whole command line; a usage error in error.
bool parse_options(int argc, char** argv, Options& options, Error& error);

// -h's text: the usage lines, then the options.
std::string help_text();
