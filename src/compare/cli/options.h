// The command line: options read with getopt_long, and what to do.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "report/reporter.h"
#include "run/error.h"
#include "run/run_uids.h"

enum class Action { grade, make_tests, add_test, merge_gradebooks, help, version };

struct Options {
  Action action = Action::grade;
  double seconds = 10;
  bool keep_going = false;
  Format format = Format::text;
  std::string input_file, make_dir, tests_dir;
  std::vector<std::string> programs;  // as given; several only with --tests
  unsigned long count = 0;
  unsigned jobs = 0;                         // -j: programs graded at once; 0: one per processor
  std::string gradebook;                     // --gradebook FILE
  std::size_t max_timeouts = 3;              // --max-timeouts
  std::string add_dir, add_name, add_input;  // --add-test DIR NAME INPUT
  std::string merged_gradebook;              // --merge-gradebooks OUT IN...
  std::vector<std::string> gradebooks;
  // Several programs, a gradebook or JSON grade every case, as -k does.
  bool grades_everything() const {
    return programs.size() > 1 || !gradebook.empty() || format == Format::json;
  }
  long memory_mib = 256;    // -m; 0 means no limit
  long max_processes = 64;  // --max-processes; 0 means no limit
  double wall_seconds = 0;  // --wall-time; 0: twice -t
  bool no_sandbox = false;
  std::vector<std::string> ro_binds;   // --ro-bind, as given
  std::vector<std::string> env_names;  // --env: passed to the program besides its own
  UidRange uid_range;                  // --uid-range: the uids root runs programs as
};

// Reads and validates the whole command line; fails with a usage error.
OrError<Options> parse_options(int argc, char** argv);

// -h's text: the usage lines, then the options.
std::string help_text();
