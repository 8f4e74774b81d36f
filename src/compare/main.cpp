// primesplit-compare: checks a student's program against primesplit, the
// reference beside it, on named checks, and says what is wrong.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "checks.h"
#include "containment.h"
#include "explain.h"
#include "files.h"
#include "launch_protocol.h"
#include "process.h"
#include "report.h"
#include "sandbox.h"
#include "testset.h"

namespace {

constexpr const char* me = "primesplit-compare";
constexpr std::size_t mebibyte = 1 << 20;
// primesplit's output for any check is far below this; more is a failure.
constexpr std::size_t reference_cap = 256 * mebibyte;

constexpr const char* usage_text =
    "Usage: primesplit-compare [-t SECONDS] [-k] [--format text|tap|junit] PROGRAM [COUNT]\n"
    "       primesplit-compare [-t SECONDS] [-k] [--format ...] -i INPUT PROGRAM\n"
    "       primesplit-compare --make-tests DIR [COUNT]\n"
    "       primesplit-compare [-t SECONDS] [-k] [--format ...] --tests DIR PROGRAM\n";

constexpr const char* help_text =
    "Checks PROGRAM against primesplit, the reference solution: runs both on the\n"
    "fixed checks of the input rules and the report format, then on COUNT random\n"
    "instances (default 100) and on inputs made from each (final 0 line missing,\n"
    "a stray letter, CRLF, 101 digits, 100 digits). A check passes when standard\n"
    "output, standard error and exit status are byte for byte primesplit's. The\n"
    "run stops at the first failure, says what is wrong, saves the input and ends\n"
    "with the line \"N passed, M failed\".\n"
    "  -t SECONDS        time limit for each run of PROGRAM (default 10, 0.5 works)\n"
    "  -k, --keep-going  run every check instead of stopping at the first failure\n"
    "  --format FORMAT   text (default), tap or junit, on standard output\n"
    "  -i INPUT          check the file INPUT and the inputs made from it instead\n"
    "  --make-tests DIR  write the fixed checks and COUNT rounds (default 20) with\n"
    "                    primesplit's answers into DIR, a frozen test set\n"
    "  --tests DIR       grade PROGRAM against the frozen test set DIR\n"
    "  -h, --help        print this help\n"
    "PROGRAM is run without arguments; it must be an executable file. Exit status:\n"
    "0 every check passed, 1 a check failed, 2 a usage or setup error.\n";

struct Options {
  double seconds = 10;
  bool seconds_given = false;
  bool keep_going = false;
  Format format = Format::text;
  bool format_given = false;
  std::string input_file, make_dir, tests_dir;
  std::vector<std::string> operands;
  long memory_mib = 256;
  bool no_sandbox = false;
  std::vector<std::string> ro_binds;
};

[[noreturn]] void usage_error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n%s", me, message.c_str(), usage_text);
  std::exit(2);
}

[[noreturn]] void setup_error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", me, message.c_str());
  remove_test_set();
  std::exit(2);
}

[[noreturn]] void stop(int signal_number) {
  remove_test_set();
  std::fprintf(stderr, "\n%s: stopped by %s\n", me, signal_number == SIGINT ? "Ctrl-C" : "SIGTERM");
  std::exit(128 + signal_number);
}

void stop_if_asked() {
  if (int signal_number = stop_signal()) stop(signal_number);
}

double parse_seconds(const std::string& text) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0 || value > 1e6)
    usage_error("the time limit must be a positive number of seconds: " + text);
  return value;
}

unsigned long parse_count(const std::string& text) {
  bool digits = !text.empty() && text.size() <= 9;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (!digits) usage_error("COUNT must be a whole number from 0 to 999999999: " + text);
  return std::strtoul(text.c_str(), nullptr, 10);
}

Format parse_format(const std::string& text) {
  if (text == "text") return Format::text;
  if (text == "tap") return Format::tap;
  if (text == "junit") return Format::junit;
  usage_error("the format must be text, tap or junit: " + text);
}

Options parse_options(int argc, char** argv) {
  Options options;
  int i = 1;
  auto value = [&](const std::string& option, const std::string& arg, std::size_t skip) {
    if (arg.size() > skip) return arg.substr(skip);
    if (i + 1 >= argc) usage_error(option + " needs a value");
    return std::string(argv[++i]);
  };
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg == "-h" || arg == "--help") {
      std::fputs(usage_text, stdout);
      std::fputs(help_text, stdout);
      std::exit(std::fflush(stdout) == 0 ? 0 : 2);
    } else if (arg == "-k" || arg == "--keep-going") {
      options.keep_going = true;
    } else if (arg.rfind("-t", 0) == 0) {
      options.seconds = parse_seconds(value("-t", arg, 2));
      options.seconds_given = true;
    } else if (arg.rfind("-i", 0) == 0) {
      options.input_file = value("-i", arg, 2);
    } else if (arg == "--format" || arg.rfind("--format=", 0) == 0) {
      options.format = parse_format(value("--format", arg, arg == "--format" ? 8 : 9));
      options.format_given = true;
    } else if (arg.rfind("-m", 0) == 0) {
      options.memory_mib = static_cast<long>(parse_count(value("-m", arg, 2)));
    } else if (arg == "--no-sandbox") {
      options.no_sandbox = true;
    } else if (arg == "--ro-bind" || arg.rfind("--ro-bind=", 0) == 0) {
      options.ro_binds.push_back(value("--ro-bind", arg, arg == "--ro-bind" ? 9 : 10));
    } else if (arg == "--make-tests" || arg.rfind("--make-tests=", 0) == 0) {
      options.make_dir = value("--make-tests", arg, arg == "--make-tests" ? 12 : 13);
    } else if (arg == "--tests" || arg.rfind("--tests=", 0) == 0) {
      options.tests_dir = value("--tests", arg, arg == "--tests" ? 7 : 8);
    } else {
      usage_error("unknown option " + arg);
    }
  }
  for (; i < argc; ++i) options.operands.push_back(argv[i]);
  return options;
}

bool is_executable_file(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A path as given, or the first executable file of that name in PATH.
std::string resolve_program(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (!is_executable_file(name)) usage_error("cannot run " + name + ": not an executable file");
    return name;
  }
  std::string found = find_in_path(name);
  if (!found.empty()) return found;
  usage_error("cannot run " + name +
              ": not found in PATH as an executable file (a shell builtin cannot be checked; "
              "give a path such as ./" +
              name + ")");
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat x {
  }, y{};
  return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

// A copy of this tool beside a student's program named primesplit would
// take that program as the reference: the real one answers -h with its help.
std::string find_reference() {
  std::string dir = own_directory();
  std::string reference = (dir.empty() ? std::string(".") : dir) + "/primesplit";
  if (dir.empty() || !is_executable_file(reference))
    setup_error("cannot find primesplit beside this program (looked for " + reference + ")");
  RunResult help = run_program(reference, "", {10, mebibyte, mebibyte}, "-h");
  stop_if_asked();
  if (!help.exited || help.status != 0 || help.err.find("[-generate] [-h]") == std::string::npos)
    setup_error(reference + " is not primesplit: it does not answer -h with primesplit's help");
  return reference;
}

std::string describe_failure(const RunResult& run) {
  if (run.start_errno) return "it could not be started: " + error_text(run.start_errno);
  if (run.too_much_stdout || run.too_much_stderr) return "it printed too much";
  if (!run.exited) return "it was killed by signal " + std::to_string(run.signal);
  return "it ended with status " + std::to_string(run.status);
}

Expected run_reference(const std::string& reference, const Check& check) {
  RunResult run = run_program(reference, check.input, {0, reference_cap, reference_cap});
  stop_if_asked();
  if (run.start_errno || run.too_much_stdout || run.too_much_stderr || !run.exited ||
      (run.status != 0 && run.status != 100))
    setup_error("primesplit itself failed on check " + check.name + ": " + describe_failure(run));
  return {std::move(run.out), std::move(run.err), run.status, run.wall_seconds};
}

std::string generate_instance(const std::string& reference, unsigned long round) {
  RunResult run = run_program(reference, "", {0, reference_cap, reference_cap}, "-generate");
  stop_if_asked();
  if (run.start_errno || !run.exited || run.status != 0 || run.out.empty())
    setup_error("primesplit -generate failed in round " + std::to_string(round) + ": " +
                describe_failure(run));
  return run.out;
}

// The checks of a run, with primesplit's answers where they are known
// beforehand (a frozen test set) and the files that already hold inputs.
struct Plan {
  std::vector<Check> checks;
  std::vector<Expected> frozen;
  std::vector<std::string> input_paths;
  std::size_t first_random = SIZE_MAX;  // random rounds from here on, when live
  bool live = true;
};

void add_rounds(Plan& plan, unsigned long count) {
  plan.first_random = plan.checks.size();
  for (unsigned long round = 1; round <= count; ++round)
    for (int d = 0; d < derivation_count; ++d)
      plan.checks.push_back({derived_name("random-" + std::to_string(round), d), ""});
  plan.input_paths.resize(plan.checks.size());
}

// Fills in the inputs of the round that starts at check i.
void prepare_round(Plan& plan, const std::string& reference, std::size_t i) {
  if (!plan.live || i < plan.first_random || (i - plan.first_random) % derivation_count != 0)
    return;
  unsigned long round = (i - plan.first_random) / derivation_count + 1;
  std::vector<Check> made =
      derived_checks("random-" + std::to_string(round), generate_instance(reference, round));
  for (std::size_t d = 0; d < made.size(); ++d) plan.checks[i + d] = std::move(made[d]);
}

int check_program(const Options& options, Plan& plan, const std::string& reference,
                  const std::string& program, const Isolation& isolation) {
  Report report;
  report.format = options.format;
  const char* no_color = std::getenv("NO_COLOR");
  report.colour = options.format == Format::text && isatty(1) && !(no_color && *no_color);
  report.progress = options.format == Format::text && isatty(2);
  report.program = program;
  report.total = plan.checks.size();
  if (report.progress)
    std::fprintf(stderr, "%s: checking %s against %s: %zu checks, time limit %g s\n", me,
                 program.c_str(), reference.c_str(), report.total, options.seconds);
  report_start(report);
  bool stopped = false;
  for (std::size_t i = 0; i < plan.checks.size(); ++i) {
    CheckRecord record;
    if (stopped) {
      record.name = plan.checks[i].name;
      record.run = false;
      report_check(report, std::move(record));
      continue;
    }
    prepare_round(plan, reference, i);
    const Check& check = plan.checks[i];
    Expected expected = plan.live ? run_reference(reference, check) : plan.frozen[i];
    RunResult yours =
        run_program(program, check.input,
                    {options.seconds, expected.out.size() + mebibyte,
                     expected.err.size() + mebibyte, options.memory_mib * 1024, isolation});
    stop_if_asked();
    if (yours.sandbox_failed) {
      report_abort(report, "cannot run " + program);
      setup_error(yours.sandbox_error);
    }
    if (yours.start_errno) {
      report_abort(report, "cannot run " + program);
      setup_error("cannot run " + program + ": " + error_text(yours.start_errno));
    }
    record.name = check.name;
    record.verdict =
        explain(check, expected, yours, {report.colour, options.seconds, options.memory_mib});
    record.yours_seconds = yours.wall_seconds;
    record.reference_seconds = expected.seconds;
    report.yours_cpu_seconds += yours.cpu_seconds;
    if (yours.peak_kib > report.yours_peak_kib) report.yours_peak_kib = yours.peak_kib;
    if (!record.verdict.passed) {
      record.notes.push_back(plan.input_paths[i].empty()
                                 ? save_input(check.name, check.input)
                                 : "input: " + plan.input_paths[i] + " (no copy saved)");
      stopped = !options.keep_going;
    }
    report_check(report, std::move(record));
  }
  std::size_t failed = report_end(report);
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    setup_error("cannot write to standard output");
  return failed > 0 ? 1 : 0;
}

std::string find_launcher() {
  std::string dir = own_directory();
  for (const char* beside : {"/", "/../libexec/primesplit/"}) {
    std::string path = dir + beside + launcher_name;
    if (!dir.empty() && access(path.c_str(), X_OK) == 0) return path;
  }
  setup_error(std::string("cannot find ") + launcher_name + " beside this program");
}

std::string absolute(const std::string& path) {
  char buffer[PATH_MAX + 1];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

Isolation isolate(const Options& options, std::string& program, Sandbox& sandbox) {
  Isolation isolation;
  isolation.trusted = false;
  if (options.no_sandbox) {
    isolation.as_nobody = geteuid() == 0;
    return isolation;
  }
  sandbox.bwrap = find_in_path("bwrap");
  sandbox.launcher = find_launcher();
  sandbox.as_nobody = geteuid() == 0;
  sandbox.tmp_bytes = static_cast<std::size_t>(options.memory_mib) * mebibyte;
  program = absolute(program);
  bool frozen = !options.tests_dir.empty();
  sandbox.binds.push_back(frozen ? program : directory_of(program));
  for (const std::string& dir : options.ro_binds) {
    if (frozen && shows(dir, options.tests_dir))
      setup_error("--ro-bind " + dir + " would show the program the test set " + options.tests_dir);
    sandbox.binds.push_back(absolute(dir));
  }
  std::string why;
  if (probe_sandbox(sandbox, why)) {
    isolation.sandbox = &sandbox;
    return isolation;
  }
  if (frozen)
    setup_error("no sandbox for the graded programs: " + why +
                "; give --no-sandbox to grade trusted programs without one");
  std::fprintf(stderr, "%s: running %s without a sandbox: %s\n", me, program.c_str(), why.c_str());
  isolation.as_nobody = geteuid() == 0;
  return isolation;
}

int make_tests(const Options& options) {
  if (options.seconds_given || options.keep_going || options.format_given ||
      !options.input_file.empty() || !options.tests_dir.empty())
    usage_error("--make-tests cannot be used with -t, -k, --format, -i or --tests");
  if (options.operands.size() > 1) usage_error("--make-tests takes DIR and COUNT only");
  unsigned long count = options.operands.empty() ? 20 : parse_count(options.operands[0]);
  std::string reference = find_reference();
  Plan plan;
  plan.checks = fixed_checks();
  add_rounds(plan, count);
  std::string error;
  if (!begin_test_set(options.make_dir, error)) setup_error(error);
  for (std::size_t i = 0; i < plan.checks.size(); ++i) {
    prepare_round(plan, reference, i);
    Expected expected = run_reference(reference, plan.checks[i]);
    if (!add_to_test_set(options.make_dir, i + 1, plan.checks.size(), plan.checks[i], expected,
                         error))
      setup_error(error);
    stop_if_asked();
  }
  std::printf("%zu checks written to %s\n", plan.checks.size(), options.make_dir.c_str());
  if (std::fflush(stdout) != 0) setup_error("cannot write to standard output");
  return 0;
}

int run(int argc, char** argv) {
  Options options = parse_options(argc, argv);
  contain_this_process();
  install_signal_handlers();
  set_launcher(find_launcher());
  if (!options.make_dir.empty()) return make_tests(options);
  if (options.operands.empty()) usage_error("PROGRAM is missing");
  if (options.operands.size() > 2) usage_error("too many arguments");
  bool fixed_set = !options.input_file.empty() || !options.tests_dir.empty();
  if (!options.input_file.empty() && !options.tests_dir.empty())
    usage_error("-i and --tests cannot be used together");
  if (fixed_set && options.operands.size() > 1)
    usage_error(std::string("COUNT and ") + (options.tests_dir.empty() ? "-i" : "--tests") +
                " cannot be used together");
  unsigned long count = options.operands.size() > 1 ? parse_count(options.operands[1]) : 100;
  std::string program = resolve_program(options.operands[0]);

  Plan plan;
  std::string reference, error;
  if (!options.tests_dir.empty()) {
    std::vector<FrozenCheck> frozen;
    if (!read_test_set(options.tests_dir, frozen, error)) setup_error(error);
    plan.live = false;
    for (FrozenCheck& one : frozen) {
      plan.checks.push_back(std::move(one.check));
      plan.frozen.push_back(std::move(one.expected));
      plan.input_paths.push_back(std::move(one.input_path));
    }
    std::string dir = own_directory();
    if (!dir.empty()) reference = dir + "/primesplit";
  } else {
    reference = find_reference();
    if (!options.input_file.empty()) {
      std::string instance;
      if (!read_whole_file(options.input_file, instance, error)) usage_error(error);
      plan.checks = derived_checks("input", instance);
      plan.input_paths.resize(plan.checks.size());
      plan.input_paths[0] = options.input_file;  // checked again, not saved again
    } else {
      plan.checks = fixed_checks();
      add_rounds(plan, count);
    }
  }
  if (!reference.empty() && same_file(program, reference))
    usage_error(options.operands[0] + " is primesplit itself, the reference (" + reference +
                "): give your own program");
  Sandbox sandbox;
  Isolation isolation = isolate(options, program, sandbox);
  return check_program(options, plan, reference, program, isolation);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    setup_error("out of memory: the outputs could not be stored");
  }
}
