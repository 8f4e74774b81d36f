#include "cli/options.h"

#include <getopt.h>

#include <cmath>
#include <cstdlib>

#include "grade/cases.h"
#include "run/program_environment.h"

namespace {

constexpr const char* usage_lines =
    "Usage: primesplit-compare [-t SECONDS] [-k] [--format text|tap|junit|json] PROGRAM [COUNT]\n"
    "       primesplit-compare [-t SECONDS] [-k] [--format ...] -i INPUT PROGRAM\n"
    "       primesplit-compare --make-tests DIR [COUNT]\n"
    "       primesplit-compare [-t SECONDS] [-k] [--format ...] --tests DIR PROGRAM\n"
    "       primesplit-compare [-t SECONDS] [--format ...] [-j N] [--gradebook FILE]\n"
    "                          --tests DIR PROGRAM...\n"
    "       primesplit-compare --add-test DIR NAME INPUT\n"
    "       primesplit-compare --merge-gradebooks OUT IN...\n"
    "  (each but --make-tests, --add-test and --merge-gradebooks also takes -j N,\n"
    "  -m MIB, --max-processes N, --wall-time SECONDS, --no-sandbox, --ro-bind DIR,\n"
    "  --env NAME and --uid-range FIRST-LAST)\n";

constexpr const char* option_lines =
    "  -t SECONDS        CPU-time limit for each run of PROGRAM, all its processes\n"
    "                    together (default 10)\n"
    "  --wall-time SECONDS\n"
    "                    wall-clock limit for each run (default twice -t); a run\n"
    "                    that a busy machine kept waiting is run again once\n"
    "  -k, --keep-going  run every check instead of stopping at the first failure\n"
    "  --format FORMAT   text (default), tap, junit or json, on standard output\n"
    "  -i INPUT          check the file INPUT and the inputs made from it instead\n"
    "  --make-tests DIR  write the fixed checks and COUNT rounds (default 20) with\n"
    "                    primesplit's answers into DIR, a frozen test set\n"
    "  --tests DIR       grade PROGRAM against the frozen test set DIR; several\n"
    "                    programs make a class run: one line each, then the total\n"
    "  -j, --jobs N      run N checks at once (default: the processors this tool\n"
    "                    may run on); a class run's programs share N\n"
    "  --gradebook FILE  write a CSV row per program into FILE\n"
    "  --max-timeouts N  after N time-outs a program's other checks are not run\n"
    "                    (default 3; 0: never)\n"
    "  --add-test DIR NAME INPUT\n"
    "                    add the file INPUT to the set DIR as check NAME, with\n"
    "                    primesplit's answers, numbered after the last\n"
    "  --merge-gradebooks OUT IN...\n"
    "                    write the rows of the gradebooks IN into OUT, by program\n"
    "  -m MIB            memory limit of PROGRAM, all its processes together\n"
    "                    (default 256, 0 for none)\n"
    "  --max-processes N limit of PROGRAM's processes and threads together\n"
    "                    (default 64, 0 for none)\n"
    "  --no-sandbox      run PROGRAM without the bubblewrap sandbox: for trusted\n"
    "                    programs only (it can then read and change your files)\n"
    "  --ro-bind DIR     show DIR to PROGRAM in the sandbox, read-only (PROGRAM's\n"
    "                    directory is shown in a live run, PROGRAM alone with\n"
    "                    --tests, which refuses a DIR that holds the test set);\n"
    "                    copies of primesplit at its top and in its bin/ are hidden\n"
    "  --env NAME        pass the variable NAME to PROGRAM, which otherwise gets\n"
    "                    only PATH, HOME, LANG=C.UTF-8, TZ and *SAN_OPTIONS\n"
    "  --uid-range FIRST-LAST\n"
    "                    run by root, run PROGRAM as one of these uids, never as\n"
    "                    root: one for each check run at once (-j), each owning\n"
    "                    no process or file at start (default 60000-60999)\n"
    "  -h, --help        print this help\n"
    "  --version         print the version\n"
    "With several programs, --gradebook or --format json every check runs, as with\n"
    "-k. PROGRAM is run without arguments; it must be an executable file. Exit\n"
    "status: 0 every check passed, 1 a check failed, 2 a usage or setup error.\n";

constexpr std::size_t help_width = 76;
constexpr unsigned long max_count = 999999999;
// Far more workers than any machine has processors would only thrash.
constexpr unsigned long max_jobs = 1024;
// As many as a system's pid space commonly holds.
constexpr unsigned long most_processes = 4194304;

// Words joined into lines of at most help_width characters.
std::string wrapped(const std::string& text) {
  std::string result, line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > help_width) {
      result += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  return result + line + "\n";
}

std::string input_class_list() {
  std::string list;
  for (const InputClass& input_class : input_classes())
    list += (list.empty() ? "" : ", ") + std::string(input_class.help);
  return list;
}

OrError<void> parse_seconds(const char* what, const char* text, double& seconds) {
  char* end = nullptr;
  seconds = std::strtod(text, &end);
  if (*text == '\0' || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > 1e6) {
    return usage_error(std::string(what) + " must be a positive number of seconds: " + text);
  }
  return {};
}

// A whole number from least to most, for -j and --max-timeouts.
OrError<void> parse_whole(const char* option_name, const std::string& text, unsigned long least,
                          unsigned long most, unsigned long& value) {
  bool digits = !text.empty() && text.size() <= 9;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  value = digits ? std::strtoul(text.c_str(), nullptr, 10) : 0;
  if (digits && value >= least && value <= most) return {};
  return usage_error(std::string(option_name) + " must be a whole number from " +
                     std::to_string(least) + " to " + std::to_string(most) + ": " + text);
}

// Whole MiB, up to a mebibyte of them (a tebibyte).
OrError<void> parse_memory(const std::string& text, long& mib) {
  bool digits = !text.empty() && text.size() <= 7;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (!digits || std::strtol(text.c_str(), nullptr, 10) > 1048576) {
    return usage_error("the memory limit must be a whole number of MiB from 0 to 1048576: " + text);
  }
  mib = std::strtol(text.c_str(), nullptr, 10);
  return {};
}

OrError<void> parse_format(const std::string& text, Format& format) {
  if (text == "text")
    format = Format::text;
  else if (text == "tap")
    format = Format::tap;
  else if (text == "junit")
    format = Format::junit;
  else if (text == "json")
    format = Format::json;
  else {
    return usage_error("the format must be text, tap, junit or json: " + text);
  }
  return {};
}

enum LongOnly {
  format_option = 256,
  make_tests_option,
  tests_option,
  version_option,
  gradebook_option,
  max_timeouts_option,
  add_test_option,
  merge_gradebooks_option,
  no_sandbox_option,
  ro_bind_option,
  max_processes_option,
  wall_time_option,
  env_option,
  uid_range_option,
};

const option long_options[] = {
    {"keep-going", no_argument, nullptr, 'k'},
    {"help", no_argument, nullptr, 'h'},
    {"format", required_argument, nullptr, format_option},
    {"make-tests", required_argument, nullptr, make_tests_option},
    {"tests", required_argument, nullptr, tests_option},
    {"version", no_argument, nullptr, version_option},
    {"jobs", required_argument, nullptr, 'j'},
    {"gradebook", required_argument, nullptr, gradebook_option},
    {"max-timeouts", required_argument, nullptr, max_timeouts_option},
    {"add-test", required_argument, nullptr, add_test_option},
    {"merge-gradebooks", required_argument, nullptr, merge_gradebooks_option},
    {"no-sandbox", no_argument, nullptr, no_sandbox_option},
    {"ro-bind", required_argument, nullptr, ro_bind_option},
    {"max-processes", required_argument, nullptr, max_processes_option},
    {"wall-time", required_argument, nullptr, wall_time_option},
    {"env", required_argument, nullptr, env_option},
    {"uid-range", required_argument, nullptr, uid_range_option},
    {nullptr, 0, nullptr, 0},
};

// The option getopt_long could not take, as the user wrote it.
std::string offending_option(char** argv) {
  if (optopt > 0 && optopt < format_option) return std::string("-") + static_cast<char>(optopt);
  for (const option& known : long_options)
    if (known.name && known.val == optopt) return std::string("--") + known.name;
  return argv[optind - 1];  // an unknown long option, which getopt_long has passed
}

struct Given {
  bool seconds = false;
  bool format = false;
  bool jobs = false;
  bool max_timeouts = false;
  bool memory = false;
  bool max_processes = false;
  bool wall_time = false;
  bool uid_range = false;
  // Any option of grading, which writing or merging files cannot take.
  bool grading(const Options& options) const {
    return seconds || format || jobs || max_timeouts || memory || max_processes || wall_time ||
           uid_range || options.keep_going || !options.input_file.empty() ||
           !options.tests_dir.empty() || !options.gradebook.empty() || options.no_sandbox ||
           !options.ro_binds.empty() || !options.env_names.empty();
  }
};

constexpr const char* grading_options =
    "-t, -k, --format, -i, --tests, -j, --gradebook, --max-timeouts, -m, --max-processes, "
    "--wall-time, --no-sandbox, --ro-bind, --env or --uid-range";

OrError<void> alone(const char* option_name, const Options& options, const Given& given) {
  int actions =
      !options.make_dir.empty() + !options.add_dir.empty() + !options.merged_gradebook.empty();
  if (actions > 1) {
    return usage_error("--make-tests, --add-test and --merge-gradebooks cannot be used together");
  }
  if (!given.grading(options)) return {};
  return usage_error(std::string(option_name) + " cannot be used with " + grading_options);
}

OrError<void> read_make_tests_operands(Options& options, const Given& given,
                                       const std::vector<std::string>& operands) {
  if (OrError<void> done = alone("--make-tests", options, given); !done) return done;
  if (operands.size() > 1) {
    return usage_error("--make-tests takes DIR and COUNT only");
  }
  options.count = 20;
  if (operands.empty()) return {};
  return parse_whole("COUNT", operands[0], 0, max_count, options.count);
}

OrError<void> read_add_test_operands(Options& options, const Given& given,
                                     const std::vector<std::string>& operands) {
  if (OrError<void> done = alone("--add-test", options, given); !done) return done;
  if (operands.size() != 2) {
    return usage_error("--add-test takes DIR, NAME and INPUT");
  }
  options.add_name = operands[0];
  options.add_input = operands[1];
  return {};
}

OrError<void> read_merge_operands(Options& options, const Given& given,
                                  const std::vector<std::string>& operands) {
  if (OrError<void> done = alone("--merge-gradebooks", options, given); !done) return done;
  if (operands.empty()) {
    return usage_error("--merge-gradebooks takes OUT and at least one IN");
  }
  options.gradebooks = operands;
  return {};
}

OrError<void> read_grade_operands(Options& options, const std::vector<std::string>& operands) {
  if (operands.empty()) {
    return usage_error("PROGRAM is missing");
  }
  bool frozen = !options.tests_dir.empty();
  if (frozen && operands.size() > 1) {
    options.programs = operands;
    if (options.format != Format::tap) return {};
    return usage_error("--format tap takes one program; for several use junit or json");
  }
  if (operands.size() > 2) {
    return usage_error("too many arguments");
  }
  if (!options.input_file.empty() && frozen) {
    return usage_error("-i and --tests cannot be used together");
  }
  if ((frozen || !options.input_file.empty()) && operands.size() > 1) {
    return usage_error(std::string("COUNT and ") + (frozen ? "--tests" : "-i") +
                       " cannot be used together");
  }
  options.programs = {operands[0]};
  options.count = 100;
  if (operands.size() < 2) return {};
  return parse_whole("COUNT", operands[1], 0, max_count, options.count);
}

// The options, once their operands are read.
OrError<Options> with_operands(const Options& options, const OrError<void>& read) {
  if (!read) return read.error();
  return options;
}

}  // namespace

std::string help_text() {
  return usage_lines +
         wrapped(
             "Checks PROGRAM against primesplit, the reference solution: runs both on the "
             "fixed checks of the input rules and the report format, then on COUNT random "
             "instances (default 100) and on inputs made from each (" +
             input_class_list() +
             "). A check passes when standard output, standard error and exit status are "
             "byte for byte primesplit's. The run stops at the first failure, says what is "
             "wrong, saves the input and the smallest part of it that still fails, and ends "
             "with the line \"N passed, M failed\".") +
         option_lines;
}

OrError<Options> parse_options(int argc, char** argv) {
  Options options;
  Given given;
  optind = 1;
  opterr = 0;  // the messages are this tool's own
  int option;
  unsigned long number = 0;
  while ((option = getopt_long(argc, argv, "+:t:ki:hj:m:", long_options, nullptr)) != -1) {
    switch (option) {
      case 'h':
        options.action = Action::help;
        return options;
      case version_option:
        options.action = Action::version;
        return options;
      case 'k':
        options.keep_going = true;
        break;
      case 't':
        if (OrError<void> done = parse_seconds("the time limit", optarg, options.seconds); !done)
          return done.error();
        given.seconds = true;
        break;
      case 'i':
        options.input_file = optarg;
        break;
      case 'm':
        if (OrError<void> done = parse_memory(optarg, options.memory_mib); !done)
          return done.error();
        given.memory = true;
        break;
      case max_processes_option:
        if (OrError<void> done = parse_whole("--max-processes", optarg, 0, most_processes, number);
            !done)
          return done.error();
        options.max_processes = static_cast<long>(number);
        given.max_processes = true;
        break;
      case wall_time_option:
        if (OrError<void> done =
                parse_seconds("the wall-clock limit", optarg, options.wall_seconds);
            !done)
          return done.error();
        given.wall_time = true;
        break;
      case no_sandbox_option:
        options.no_sandbox = true;
        break;
      case ro_bind_option:
        options.ro_binds.push_back(optarg);
        break;
      case uid_range_option:
        if (!parse_uid_range(optarg, options.uid_range))
          return usage_error("--uid-range must be FIRST-LAST, two uids from 1 to 4294967294: " +
                             std::string(optarg));
        given.uid_range = true;
        break;
      case env_option:
        if (!is_variable_name(optarg))
          return usage_error("--env takes the name of a variable, without '=': " +
                             std::string(optarg));
        options.env_names.push_back(optarg);
        break;
      case format_option:
        if (OrError<void> done = parse_format(optarg, options.format); !done) return done.error();
        given.format = true;
        break;
      case make_tests_option:
        options.make_dir = optarg;
        break;
      case tests_option:
        options.tests_dir = optarg;
        break;
      case 'j':
        if (OrError<void> done = parse_whole("-j", optarg, 1, max_jobs, number); !done)
          return done.error();
        options.jobs = static_cast<unsigned>(number);
        given.jobs = true;
        break;
      case gradebook_option:
        options.gradebook = optarg;
        break;
      case max_timeouts_option:
        if (OrError<void> done = parse_whole("--max-timeouts", optarg, 0, max_count, number); !done)
          return done.error();
        options.max_timeouts = number;
        given.max_timeouts = true;
        break;
      case add_test_option:
        options.add_dir = optarg;
        break;
      case merge_gradebooks_option:
        options.merged_gradebook = optarg;
        break;
      case ':':
        return usage_error(offending_option(argv) + " needs a value");
      default:
        return usage_error("unknown option " + offending_option(argv));
    }
  }
  std::vector<std::string> operands(argv + optind, argv + argc);
  if (!options.make_dir.empty()) {
    options.action = Action::make_tests;
    return with_operands(options, read_make_tests_operands(options, given, operands));
  }
  if (!options.add_dir.empty()) {
    options.action = Action::add_test;
    return with_operands(options, read_add_test_operands(options, given, operands));
  }
  if (!options.merged_gradebook.empty()) {
    options.action = Action::merge_gradebooks;
    return with_operands(options, read_merge_operands(options, given, operands));
  }
  return with_operands(options, read_grade_operands(options, operands));
}
