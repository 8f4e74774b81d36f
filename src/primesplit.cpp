// Command-line front end: picks help, generator or reference solution from
// the invocation name and the arguments, and turns the outcome into the
// exit status.
//
// How to change it:
// - An option: run() scans the arguments from the last to the first; add
//   the flag there, then to the help text (students diff it, so only when
//   the help may change), man/primesplit.1, README.md and the mode tables of
//   tests/e2e_test.cpp.
// - The report format lives in print_report (solver.cpp), the instance
//   format in generate_optional (generator.cpp), the statuses in status.h,
//   the divisor bound in primes.h.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "digits.h"
#include "generator.h"
#include "solver.h"
#include "status.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// Emscripten's real-time clock counts whole milliseconds, and browsers round
// their best clock to 0.1 ms or more, so the nanoseconds within the second
// would leave 10^4 seeds at most. The page seeds instead from the whole
// reading of that clock in nanoseconds, modulo 2^32, computed in parts that
// a double holds exactly.
EM_JS(double, page_clock_nanoseconds, (), {
  const origin = performance.timeOrigin;
  const now = performance.now();
  const milliseconds = (Math.floor(origin) + Math.floor(now)) % 4294967296;
  const fraction = Math.round((origin % 1 + now % 1) * 1e6);
  return (milliseconds * 1e6 + fraction) % 4294967296;
});
#endif

namespace {

constexpr const char* homework = "2b";

void print_help(const char* name) {
  std::fprintf(stderr, "Generator and reference solution of the HW%s\n", homework);
  std::fputs("Version $Id: primesplit 795 2022-02-12 12:56:16Z kx $\n", stderr);
  std::fputs("Usage:\n", stderr);
  std::fprintf(stderr, "%s [-generate] [-h]\n", name);
  std::fprintf(stderr,
               "Generator is enabled by -generate argument and produce a random instance of the "
               "HW%s\n",
               homework);
  std::fputs(
      "Generator is also invoked if the program binary contains \"gener\" string, e.g., using "
      "symbolic link such as generate\n",
      stderr);
  std::fprintf(stderr,
               "Otherwise a reference solution expects the input and produces the output as it is "
               "required in the assigment of the %s\n",
               homework);
  std::fputs("-h prints this help message\n", stderr);
  std::fputs(
      "\nIn a case of any troubles report them to the teachers together with the 'Version $Id: "
      "primesplit 795 2022-02-12 12:56:16Z kx $'\n",
      stderr);
}

// Only the nanoseconds: the seconds are deliberately ignored. The web page's
// clock is too coarse for that; see page_clock_nanoseconds.
void set_seed_time() {
#if defined(__EMSCRIPTEN__)
  std::srand(static_cast<unsigned>(page_clock_nanoseconds()));
#elif defined(_WIN32)
  // The system time counts 100 ns ticks.
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  const unsigned long long ticks =
      (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  std::srand(static_cast<unsigned>(ticks % 10000000 * 100));
#else
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::srand(static_cast<unsigned>(now.tv_nsec));
#endif
}

// Every byte in and out as on Linux: Windows' text mode would write LF as
// CR LF, drop the CR of CR LF and end the input at Ctrl-Z. Only a console's
// input stays in text mode, where Enter types CR LF.
void use_binary_streams() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (!_isatty(_fileno(stdin))) _setmode(_fileno(stdin), _O_BINARY);
#endif
}

// Output that never reached its destination must not end as success; an
// input error keeps its own status, and a write error already reported by
// the mode is not reported twice.
int finish_output(int result) {
  namespace status = primesplit::status;
  if (result == status::write_failed) return result;
  if (std::fflush(stdout) != 0 || primesplit::output_failed()) {
    primesplit::report_write_error();
    return result != status::success ? result : status::write_failed;
  }
  return result;
}

int run(int argc, char** argv) {
  // An empty argument vector has no name: treat it as an empty one.
  const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  bool generate = std::strstr(name, "gener") != nullptr;
  bool help = false;
  for (int i = argc - 1; i >= 1; --i) {
    if (std::strcmp(argv[i], "-generate") == 0) generate = true;
    if (std::strcmp(argv[i], "-h") == 0) help = true;
  }
  if (help) {
    print_help(name);
    return primesplit::status::success;
  }
  if (!generate) return finish_output(primesplit::solve_optional());
  set_seed_time();
  // Not printf: to the unbuffered standard error it formats on an 8 KB
  // buffer on the stack, more than a small stack has.
  std::fputs("Generate a random instance for HW", stderr);
  std::fputs(homework, stderr);
  std::fputs("\n", stderr);
  return finish_output(primesplit::generate_optional());
}

}  // namespace

int main(int argc, char** argv) {
  use_binary_streams();
  // Allocation is the only thing here that can throw; its failure has its
  // own message and status, and returning flushes the reports made so far.
  try {
    return run(argc, argv);
  } catch (...) {
    return primesplit::report_allocation_failure();
  }
}
