// Measures the fast trial division side by side with what it replaces and
// with GNU factor, and prints medians and ratios. It asserts nothing: the
// figures are for people to judge.
//
//   primesplit_bench [NUMBERS_FILE]
//
// NUMBERS_FILE defaults to bench/smooth_numbers.txt of the source tree.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "digits.h"
#include "generator.h"
#include "oracle.h"
#include "run_program.h"
#include "trial_division.h"

namespace {

constexpr int process_runs = 9;
constexpr int plain_numbers = 3;
const unsigned generator_seeds[] = {24, 25, 31, 40, 64, 85, 94, 127, 187, 219};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

template <class Work>
double seconds_of(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string read_file(const char* path) {
  std::string text;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", path);
    std::exit(2);
  }
  char chunk[65536];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    text.append(chunk, got);
  std::fclose(file);
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

const char* find_factor() {
  for (const char* path :
       {"/usr/bin/factor", "/bin/factor", "/opt/homebrew/bin/gfactor", "/usr/local/bin/gfactor"})
    if (access(path, X_OK) == 0) return path;
  return nullptr;
}

struct ProcessFigures {
  std::vector<double> seconds;
  long max_rss_kb = 0;
};

void run_once(const std::string& path, const std::string& input, ProcessFigures& figures) {
  const RunResult result = run_program(path, {path}, input);
  if (result.status != 0) {
    std::fprintf(stderr, "%s failed with status %d\n", path.c_str(), result.status);
    std::exit(2);
  }
  figures.seconds.push_back(result.seconds);
  figures.max_rss_kb = std::max(figures.max_rss_kb, result.max_rss_kb);
}

double plain_seconds_per_number(const std::vector<std::string>& numbers) {
  std::vector<double> times;
  for (int i = 0; i < plain_numbers; ++i) {
    int digits[primesplit::digit_capacity];
    primesplit::parse(numbers[static_cast<std::size_t>(i)].c_str(), digits);
    primesplit::Factor factors[primesplit::max_factors];
    times.push_back(seconds_of([&] { plain_trial_divide(digits, factors); }));
  }
  return median(times);
}

void bench_solver(const char* numbers_path) {
  const std::string input = read_file(numbers_path);
  std::vector<std::string> numbers = lines_of(input);
  numbers.pop_back();  // the closing 0
  std::string factor_input;
  for (const std::string& number : numbers) factor_input += number + "\n";
  const double count = static_cast<double>(numbers.size());

  std::printf("Solver: %zu numbers from %s\n", numbers.size(), numbers_path);
  // Runs alternate, so that a change in the machine's load hits both alike.
  const char* factor = find_factor();
  ProcessFigures fast, reference;
  for (int run = 0; run < process_runs; ++run) {
    run_once(PRIMESPLIT_BINARY, input, fast);
    if (factor != nullptr) run_once(factor, factor_input, reference);
  }
  const double fast_seconds = median(fast.seconds);
  std::printf("  primesplit         %8.3f s  (%.3f ms per number, median of %d runs)\n",
              fast_seconds, fast_seconds / count * 1e3, process_runs);
  if (factor != nullptr) {
    const double reference_seconds = median(reference.seconds);
    std::printf("  factor             %8.3f s  primesplit is %.1f times faster\n",
                reference_seconds, reference_seconds / fast_seconds);
  } else {
    std::printf("  factor             not found\n");
  }
  const double plain = plain_seconds_per_number(numbers);
  std::printf(
      "  plain loop         %8.3f s per number (median of the first %d)"
      "  primesplit is %.0f times faster per number\n",
      plain, plain_numbers, plain / (fast_seconds / count));
  std::printf("  peak memory        %8.2f MB of primesplit over the whole file\n",
              static_cast<double>(fast.max_rss_kb) / 1024);
}

// Runs the real generator with both output streams sent to a file.
Instance run_generator(unsigned seed, double& seconds) {
  std::fflush(nullptr);
  char out_path[] = "/tmp/primesplit-bench-out-XXXXXX";
  char err_path[] = "/tmp/primesplit-bench-err-XXXXXX";
  const int out = mkstemp(out_path);
  const int err = mkstemp(err_path);
  const int saved_out = dup(1);
  const int saved_err = dup(2);
  dup2(out, 1);
  dup2(err, 2);
  std::srand(seed);
  seconds = seconds_of(primesplit::generate_optional);
  std::fflush(nullptr);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  for (const int fd : {out, err, saved_out, saved_err}) close(fd);
  const Instance instance{read_file(out_path), read_file(err_path)};
  std::remove(out_path);
  std::remove(err_path);
  return instance;
}

void bench_generator() {
  std::printf("\nGenerator: fast against plain trial division, same seeds\n");
  // The divisor table is built once per process, on first use; time it
  // apart so that every seed below is measured alike.
  std::printf("  divisor table built in %.1f ms, once per process\n",
              seconds_of([] { primesplit::test("2"); }) * 1e3);
  std::printf("  %6s %10s %10s %8s  %s\n", "seed", "fast s", "plain s", "ratio", "instance");
  std::vector<double> ratios;
  for (const unsigned seed : generator_seeds) {
    double fast = 0;
    const Instance fast_instance = run_generator(seed, fast);
    Instance plain_instance;
    const double plain =
        seconds_of([&] { plain_instance = replay_generate_optional(seed, plain_test); });
    const bool same =
        fast_instance.out == plain_instance.out && fast_instance.err == plain_instance.err;
    ratios.push_back(plain / fast);
    std::printf("  %6u %10.4f %10.3f %8.0f  %s\n", seed, fast, plain, plain / fast,
                same ? "identical" : "DIFFERENT");
    std::fflush(stdout);
  }
  std::printf("  median ratio %.0f\n", median(ratios));
}

}  // namespace

int main(int argc, char** argv) {
  const char* numbers_path = argc > 1 ? argv[1] : PRIMESPLIT_SOURCE_DIR "/bench/smooth_numbers.txt";
  std::printf("primesplit benchmark on %ld cores\n\n", sysconf(_SC_NPROCESSORS_ONLN));
  bench_solver(numbers_path);
  bench_generator();
  return 0;
}
