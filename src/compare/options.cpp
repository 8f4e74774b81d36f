#include "options.h"

#include <getopt.h>

#include <cmath>
#include <cstdlib>

#include "cases.h"

namespace {

constexpr const char* usage_lines =
    "Usage: primesplit-compare [-t SECONDS] [-k] [--format text|tap|junit] PROGRAM [COUNT]\n"
    "       primesplit-compare [-t SECONDS] [-k] [--format ...] -i INPUT PROGRAM\n"
    "       primesplit-compare --make-tests DIR [COUNT]\n"
    "       primesplit-compare [-t SECONDS] [-k] [--format ...] --tests DIR PROGRAM\n";

constexpr const char* option_lines =
    "  -t SECONDS        time limit for each run of PROGRAM (default 10, 0.5 works)\n"
    "  -k, --keep-going  run every check instead of stopping at the first failure\n"
    "  --format FORMAT   text (default), tap or junit, on standard output\n"
    "  -i INPUT          check the file INPUT and the inputs made from it instead\n"
    "  --make-tests DIR  write the fixed checks and COUNT rounds (default 20) with\n"
    "                    primesplit's answers into DIR, a frozen test set\n"
    "  --tests DIR       grade PROGRAM against the frozen test set DIR\n"
    "  -h, --help        print this help\n"
    "  --version         print the version\n"
    "PROGRAM is run without arguments; it must be an executable file. Exit status:\n"
    "0 every check passed, 1 a check failed, 2 a usage or setup error.\n";

constexpr std::size_t help_width = 76;

// Words joined into lines of at most help_width characters.
std::string wrapped(const std::string& text) {
  std::string result, line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    // The 1 is the space before the word: a line of 70 characters still takes a word of 5, making
    // 76, but not one of 6. A word longer than the width gets a line of its own, uncut.
    if (!line.empty() && line.size() + 1 + word.size() > help_width) {
      result += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  // The loop writes a line out only when the next word does not fit, so the last one is still to
  // be added here.
  return result + line + "\n";
}

// The names come from the table of input classes, so the help follows when a class is added there.
std::string input_class_list() {
  std::string list;
  for (const InputClass& input_class : input_classes())
    list += (list.empty() ? "" : ", ") + std::string(input_class.help);
  return list;
}

bool parse_seconds(const char* text, double& seconds, Error& error) {
  char* end = nullptr;
  seconds = std::strtod(text, &end);
  // strtod stops at the first character it cannot use, so "10s" leaves end on the s and is
  // refused. Empty text needs its own test, because end is then at the terminator as well. NaN
  // needs isfinite, as it compares false with both bounds.
  if (*text == '\0' || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > 1e6) {
    error =
        usage_error("the time limit must be a positive number of seconds: " + std::string(text));
    return false;
  }
  return true;
}

bool parse_count(const std::string& text, unsigned long& count, Error& error) {
  bool digits = !text.empty() && text.size() <= 9;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (!digits) {
    error = usage_error("COUNT must be a whole number from 0 to 999999999: " + text);
    return false;
  }
  count = std::strtoul(text.c_str(), nullptr, 10);
  return true;
}

bool parse_format(const std::string& text, Format& format, Error& error) {
  if (text == "text")
    format = Format::text;
  else if (text == "tap")
    format = Format::tap;
  else if (text == "junit")
    format = Format::junit;
  else {
    error = usage_error("the format must be text, tap or junit: " + text);
    return false;
  }
  return true;
}

enum LongOnly { format_option = 256, make_tests_option, tests_option, version_option };

const option long_options[] = {
    {"keep-going", no_argument, nullptr, 'k'},
    {"help", no_argument, nullptr, 'h'},
    {"format", required_argument, nullptr, format_option},
    {"make-tests", required_argument, nullptr, make_tests_option},
    {"tests", required_argument, nullptr, tests_option},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

// The option getopt_long could not take, as the user wrote it.
std::string offending_option(char** argv) {
  // A code below 256 is an option's letter; 0 is left for a long name that getopt_long does not
  // know.
  if (optopt > 0 && optopt < format_option) return std::string("-") + static_cast<char>(optopt);
  // --format without a value leaves 256 in optopt, which finds its name here. The test of
  // known.name keeps the closing entry, whose code is 0, from matching an unknown option.
  for (const option& known : long_options)
    if (known.name && known.val == optopt) return std::string("--") + known.name;
  return argv[optind - 1];  // an unknown long option, which getopt_long has passed
}

struct Given {
  bool seconds = false;
  bool format = false;
};

bool read_make_tests_operands(Options& options, const Given& given,
                              const std::vector<std::string>& operands, Error& error) {
  if (given.seconds || options.keep_going || given.format || !options.input_file.empty() ||
      !options.tests_dir.empty()) {
    error = usage_error("--make-tests cannot be used with -t, -k, --format, -i or --tests");
    return false;
  }
  if (operands.size() > 1) {
    error = usage_error("--make-tests takes DIR and COUNT only");
    return false;
  }
  options.count = 20;
  return operands.empty() || parse_count(operands[0], options.count, error);
}

bool read_grade_operands(Options& options, const std::vector<std::string>& operands, Error& error) {
  if (operands.empty()) {
    error = usage_error("PROGRAM is missing");
    return false;
  }
  if (operands.size() > 2) {
    error = usage_error("too many arguments");
    return false;
  }
  bool frozen = !options.tests_dir.empty();
  if (!options.input_file.empty() && frozen) {
    error = usage_error("-i and --tests cannot be used together");
    return false;
  }
  if ((frozen || !options.input_file.empty()) && operands.size() > 1) {
    error = usage_error(std::string("COUNT and ") + (frozen ? "--tests" : "-i") +
                        " cannot be used together");
    return false;
  }
  options.program = operands[0];
  options.count = 100;
  return operands.size() < 2 || parse_count(operands[1], options.count, error);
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
             "wrong, saves the input and ends with the line \"N passed, M failed\".") +
         option_lines;
}

bool parse_options(int argc, char** argv, Options& options, Error& error) {
  Given given;
  optind = 1;
  opterr = 0;  // the messages are this tool's own
  int option;
  while ((option = getopt_long(argc, argv, "+:t:ki:h", long_options, nullptr)) != -1) {
    switch (option) {
      case 'h':
        options.action = Action::help;
        return true;
      case version_option:
        options.action = Action::version;
        return true;
      case 'k':
        options.keep_going = true;
        break;
      case 't':
        if (!parse_seconds(optarg, options.seconds, error)) return false;
        given.seconds = true;
        break;
      case 'i':
        options.input_file = optarg;
        break;
      case format_option:
        if (!parse_format(optarg, options.format, error)) return false;
        given.format = true;
        break;
      case make_tests_option:
        options.make_dir = optarg;
        break;
      case tests_option:
        options.tests_dir = optarg;
        break;
      case ':':
        error = usage_error(offending_option(argv) + " needs a value");
        return false;
      default:
        error = usage_error("unknown option " + offending_option(argv));
        return false;
    }
  }
  std::vector<std::string> operands(argv + optind, argv + argc);
  if (!options.make_dir.empty()) {
    options.action = Action::make_tests;
    return read_make_tests_operands(options, given, operands, error);
  }
  return read_grade_operands(options, operands, error);
}
