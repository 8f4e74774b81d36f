// Measures what users see: whole primesplit processes, set-up included,
// against GNU factor and the plain loop, and prints every figure beside its
// target; and, in process, the trial division's cycles per prime tried. It
// asserts nothing but identity: a run whose output differs from the plain
// loop's says DIFFERENT and exits 1. On Linux it pins itself, and so every
// process it starts, to the core it starts on.
//
//   primesplit_bench [--seeds N] [--save FILE] [--compare FILE]
//
// --save writes the figures as `name value` lines; --compare reads such a
// file (for example from bench/compare_previous.sh, which runs this
// benchmark on the previous commit) and prints its figures beside today's.
#include <unistd.h>
#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "digits.h"
#include "generator.h"
#include "oracle.h"
#include "primes.h"
#include "trial_division.h"

namespace {

// All run counts here are odd, so a median is a figure that was measured and not the mean of two:
// for 201 runs quantile looks at place 0.5 * 200 = 100 exactly.
constexpr int setup_runs = 201;
constexpr int solver_runs = 9;
constexpr int tiny_solver_runs = 101;  // for inputs that take a millisecond
constexpr int plain_numbers = 3;
constexpr int generator_runs = 3;  // of each seed

struct Options {
  int seeds = 200;
  const char* save = nullptr;
  const char* compare = nullptr;
};

// Every figure of the run, by name, in the order measured.
std::vector<std::pair<std::string, double>> figures;
// Filled by load before anything is measured. It stays empty without --compare, and the printing
// functions take that as the sign to leave out the column of old figures.
std::map<std::string, double> previous;
// Starts true and is only ever cleared, so one difference anywhere decides the exit status while
// the remaining measurements still run.
bool identical = true;
// The largest figure of the primesplit and generator processes. Runs of GNU factor go through
// run_checked directly and do not count.
long peak_rss_kb = 0;

// Names must be unique, since figure returns the first match, and free of spaces, since load cuts
// a saved line at its first space.
void record(const std::string& name, double value) { figures.emplace_back(name, value); }

// Interpolates between the two nearest sorted values: for {1, 2, 3, 10} and 0.9 the place is 2.7,
// so the result is 3 + 7 * 0.7 = 7.9. It sorts its own copy, so the caller's order stays. The
// values must not be empty, because size() - 1 would wrap around.
double quantile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const double place = fraction * static_cast<double>(values.size() - 1);
  const auto low = static_cast<std::size_t>(place);
  // At fraction 1 low is already the last index, and the minimum keeps high from passing the end.
  const std::size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (values[high] - values[low]) * (place - static_cast<double>(low));
}

double median(const std::vector<double>& values) { return quantile(values, 0.5); }

template <class Work>
double seconds_of(Work work) {
  // The steady clock cannot be set back, so a change of the system time during a run does not
  // distort the difference.
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string read_file(const char* path) {
  std::string text;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", path);
    // Status 2 means that the benchmark could not do its work; 1 is kept for output that differs.
    std::exit(2);
  }
  char chunk[65536];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    text.append(chunk, got);
  std::fclose(file);
  return text;
}

// Only text closed by a newline counts as a line: "a\nb" gives just "a", and an empty text gives
// no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The first executable path wins, in the order listed; null tells bench_solver that there is
// nothing to compare with.
const char* find_factor() {
  for (const char* path :
       {"/usr/bin/factor", "/bin/factor", "/opt/homebrew/bin/gfactor", "/usr/local/bin/gfactor"})
    if (access(path, X_OK) == 0) return path;
  return nullptr;
}

ChildRun run_checked(const std::string& path, const std::vector<std::string>& argv,
                     const std::string& input) {
  const ChildRun result = run_child(path, argv, input);
  // A failed child ends the whole benchmark, so the time of a run that stopped early can never
  // enter a median.
  if (result.status != 0) {
    std::fprintf(stderr, "%s failed with status %d\n", path.c_str(), result.status);
    std::exit(2);
  }
  return result;
}

// Seconds of one whole primesplit process on input; its peak memory counts.
double primesplit_seconds(const std::string& input) {
  const ChildRun result = run_checked(PRIMESPLIT_BINARY, {PRIMESPLIT_BINARY}, input);
  peak_rss_kb = std::max(peak_rss_kb, result.max_rss_kb);
  return result.seconds;
}

// The three inputs share the cost of starting and ending a process, so subtracting the median for
// input 0 leaves what the table, and for the long line also the scan, adds.
void bench_setup() {
  std::printf("Set-up: whole processes, %d runs of each input, alternating\n", setup_runs);
  const std::string long_line = std::string(100, '7') + "\n0\n";
  std::vector<double> none, small, full;
  for (int run = 0; run < setup_runs; ++run) {
    // One run of each input per round spreads a slow spell of the machine over all three medians,
    // which are subtracted from each other below.
    none.push_back(primesplit_seconds("0\n"));
    small.push_back(primesplit_seconds("2\n0\n"));
    full.push_back(primesplit_seconds(long_line));
  }
  const double base = median(none);
  std::printf("  input 0 (no table)       %8.3f ms\n", base * 1e3);
  std::printf("  input 2, 0               %8.3f ms: set-up %.3f ms\n", median(small) * 1e3,
              (median(small) - base) * 1e3);
  std::printf("  one 100-digit line, 0    %8.3f ms: set-up and scan %.3f ms\n", median(full) * 1e3,
              (median(full) - base) * 1e3);
  record("setup_ms", (median(small) - base) * 1e3);
  record("setup_long_line_ms", (median(full) - base) * 1e3);
}

// `count` numbers of `low` to `high` digits, drawn from a fixed seed, one per
// line; the closing 0 is added by the caller.
std::vector<std::string> random_numbers(unsigned seed, int count, int low, int high) {
  std::mt19937 random(seed);
  std::vector<std::string> numbers;
  for (int i = 0; i < count; ++i) {
    // The standard fixes the output of mt19937 but not how this distribution uses it, so the same
    // seed can give other lengths with another standard library.
    const int length = std::uniform_int_distribution<int>(low, high)(random);
    // The first digit is 1 to 9, so the number really has the drawn length and cannot be read as
    // the closing 0.
    std::string number(1, static_cast<char>('1' + random() % 9));
    while (static_cast<int>(number.size()) < length)
      number += static_cast<char>('0' + random() % 10);
    numbers.push_back(number);
  }
  return numbers;
}

// The fast trial division leaves what the plain loop leaves on the first
// few numbers, and the plain loop's time per number.
double plain_seconds_per_number(const std::vector<std::string>& numbers) {
  std::vector<double> times;
  // A list may hold fewer numbers than plain_numbers, as the single short line does, but it must
  // hold at least one for the median.
  for (std::size_t i = 0; i < plain_numbers && i < numbers.size(); ++i) {
    int plain[primesplit::digit_capacity], fast[primesplit::digit_capacity];
    primesplit::Factor plain_factors[primesplit::max_factors],
        fast_factors[primesplit::max_factors];
    primesplit::parse(numbers[i].c_str(), fast);
    const int fast_found = primesplit::trial_divide(fast, fast_factors);
    // Both divisions leave their length in the same digit_count, so the fast one's is copied
    // before the second parse and division overwrite it.
    const int fast_count = primesplit::digit_count;
    primesplit::parse(numbers[i].c_str(), plain);
    int plain_found = 0;
    // Only the division is timed; parsing and the comparison stay outside.
    times.push_back(seconds_of([&] { plain_found = plain_trial_divide(plain, plain_factors); }));
    // The order matters: the lengths are compared first, so std::equal reads only digits that both
    // results have, and the factors are compared only once their counts agree.
    bool same = plain_found == fast_found && primesplit::digit_count == fast_count &&
                std::equal(plain, plain + fast_count, fast);
    for (int f = 0; same && f < fast_found; ++f)
      same = plain_factors[f].divisor == fast_factors[f].divisor &&
             plain_factors[f].exponent == fast_factors[f].exponent;
    if (!same) {
      std::printf("  DIFFERENT from the plain loop: %s\n", numbers[i].c_str());
      identical = false;
    }
  }
  return median(times);
}

struct SolverFigures {
  double primesplit;
  double factor;  // 0 when not run
};

SolverFigures bench_solver(const char* title, const std::string& key,
                           const std::vector<std::string>& numbers, bool with_factor,
                           int runs = solver_runs) {
  // Only primesplit's input gets the closing 0, which ends it; factor reads to the end of its
  // input and would take a 0 as one more number.
  std::string input, factor_input;
  for (const std::string& number : numbers) {
    input += number + "\n";
    factor_input += number + "\n";
  }
  input += "0\n";
  std::printf("\nSolver: %zu %s, %d runs, alternating\n", numbers.size(), title, runs);
  // Null either because the caller asked for no comparison or because no program was found;
  // with_factor tells the two apart when the result is printed.
  const char* factor = with_factor ? find_factor() : nullptr;
  std::vector<double> fast, reference;
  for (int run = 0; run < runs; ++run) {
    fast.push_back(primesplit_seconds(input));
    if (factor != nullptr) reference.push_back(run_checked(factor, {factor}, factor_input).seconds);
  }
  // Without factor the list of reference times is empty, and median must not be called on it.
  const SolverFigures result{median(fast), factor != nullptr ? median(reference) : 0};
  // The time per number spreads process start and set-up over the list: 5 ms for 1000 numbers is 5
  // us each, while a single line bears the whole cost.
  const double count = static_cast<double>(numbers.size());
  std::printf("  primesplit         %8.3f ms  (%.1f us per number)\n", result.primesplit * 1e3,
              result.primesplit / count * 1e6);
  record(key + "_ms", result.primesplit * 1e3);
  if (factor != nullptr) {
    std::printf("  GNU factor         %8.3f ms: primesplit %.2f times faster\n",
                result.factor * 1e3, result.factor / result.primesplit);
    record(key + "_factor_ms", result.factor * 1e3);
    // Above 1 means primesplit is faster. Nothing is recorded when factor did not run, so such a
    // figure is absent from the saved file as well.
    record(key + "_vs_factor", result.factor / result.primesplit);
  } else if (with_factor) {
    std::printf("  GNU factor         not found\n");
  } else {
    std::printf("  GNU factor         not run: it would have to split 80-digit cofactors\n");
  }
  const double plain = plain_seconds_per_number(numbers);
  // Both sides of the ratio are seconds per number: the plain loop's division alone against
  // primesplit's share of a whole process.
  std::printf("  plain loop         %8.2f ms per number (first %d): primesplit %.0f times faster\n",
              plain * 1e3, plain_numbers, plain / (result.primesplit / count));
  return result;
}

// Whole processes pinned to one core, so that a run is not moved between
// cores, and GNU factor runs on the same one.
void pin_to_this_core() {
#if defined(__linux__)
  const int core = sched_getcpu();
  // If the core cannot be told, the benchmark goes on unpinned.
  if (core < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(static_cast<std::size_t>(core), &set);
  // Process id 0 means the caller. Children inherit the mask through fork and exec, so this has to
  // run before the first child is started.
  if (sched_setaffinity(0, sizeof set, &set) == 0)
    std::printf("pinned to core %d, with every process it starts\n", core);
#endif
}

// Processor cycles (the time-stamp counter on x86-64) or nanoseconds.
#if defined(__x86_64__)
constexpr const char* tick_name = "TSC cycles";
// The counter has no fixed starting point that matters here; only differences between two readings
// are used.
std::uint64_t ticks() { return __rdtsc(); }
#else
constexpr const char* tick_name = "ns";
std::uint64_t ticks() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}
#endif

// The least time of one trial division of n, per prime tried: a power of
// 1000003, which no table prime divides, so that every prime is tried.
double ticks_per_prime(const std::string& number) {
  int digits[primesplit::digit_capacity];
  primesplit::Factor factors[primesplit::max_factors];
  // The largest 64-bit value, so that the first run always replaces it.
  std::uint64_t best = ~std::uint64_t{0};
  for (int run = 0; run < 201; ++run) {
    // The division works in place on digits and digit_count, so every run needs a fresh parse,
    // kept outside the timed part.
    primesplit::parse(number.c_str(), digits);
    const std::uint64_t start = ticks();
    primesplit::trial_divide(digits, factors);
    // Interrupts and cold caches only add time, so the least of many runs comes closest to the
    // cost of the code itself.
    best = std::min(best, ticks() - start);
  }
  return static_cast<double>(best) / primesplit::prime_count;
}

// The kernels in process, after the table is built: 1, 3, 6 and 12 scan
// limbs (1000003^2, ^4, ^8 and ^16), on the fastest path and on the
// portable one.
void bench_kernels() {
  std::printf("\nTrial division in process, %s per prime tried (the least of 201 runs)\n",
              tick_name);
  struct Path {
    const char* name;
    const char* key;
    void (*use)();
  };
  for (const Path& path :
       {Path{"fastest path", "kernel", primesplit::use_fastest_path},
        Path{"portable path", "portable_kernel", primesplit::use_portable_path}}) {
    // The chosen path stays in force for the whole process until another call changes it, so it is
    // set once before the four sizes.
    path.use();
    std::printf("  %-14s", path.name);
    // 1000003^e has 20 e bits: one value below 2^51, else 28-bit limbs.
    for (const auto& [exponent, limbs] : {std::pair{2, 1}, {4, 3}, {8, 6}, {16, 12}}) {
      // The limbs follow from the bits: 80 / 28 rounds up to 3, 160 / 28 to 6 and 320 / 28 to 12.
      // The 16th power has 97 digits, still within the 100 of the longest inputs used here.
      const std::string number = power(1000003, exponent);
      const double figure = ticks_per_prime(number);
      std::printf("  %2d limbs %5.2f", limbs, figure);
      record(std::string(path.key) + "_" + std::to_string(limbs) + "_limbs", figure);
    }
    std::printf("\n");
  }
  // Puts the fastest path back, since the loop ends on the portable one and the generator's
  // replays still run in this process.
  primesplit::use_fastest_path();
}

struct GeneratorRun {
  unsigned seed;
  double seconds;
  // The number of dots the generator printed to its error output, one for each candidate.
  int candidates;
  Instance instance;
};

GeneratorRun run_generator(unsigned seed) {
  const std::string seed_text = std::to_string(seed);
  const ChildRun result =
      run_checked(PRIMESPLIT_GENERATOR, {PRIMESPLIT_GENERATOR, seed_text}, std::string());
  peak_rss_kb = std::max(peak_rss_kb, result.max_rss_kb);
  // The banner comes first; the replay makes what follows it.
  const std::string banner = "Generate a random instance for HW2b\n";
  // The minimum keeps substr from throwing if the error output is shorter than the banner; the
  // rest is then empty.
  const std::string err = result.err.substr(std::min(banner.size(), result.err.size()));
  return {seed, result.seconds, static_cast<int>(std::count(err.begin(), err.end(), '.')),
          Instance{result.out, err}};
}

// The error output is compared too, so a different number of candidates shows even where the final
// instance is the same.
bool same_instance(const Instance& a, const Instance& b) {
  return a.out == b.out && a.err == b.err;
}

void bench_generator(int seed_count) {
  std::printf("\nGenerator: whole processes on seeds 1 to %d, median of %d runs each\n", seed_count,
              generator_runs);
  std::vector<GeneratorRun> runs;
  std::vector<double> seconds, candidates;
  int different = 0;
  for (int seed = 1; seed <= seed_count; ++seed) {
    // The first run supplies the instance and the candidate count; the repeats below add only
    // their times.
    runs.push_back(run_generator(static_cast<unsigned>(seed)));
    // A single process on a shared machine can be slowed by a fifth; the
    // median of three runs of the same seed is steadier.
    std::vector<double> repeats = {runs.back().seconds};
    for (int run = 1; run < generator_runs; ++run)
      repeats.push_back(run_generator(static_cast<unsigned>(seed)).seconds);
    runs.back().seconds = median(repeats);
    seconds.push_back(runs.back().seconds);
    candidates.push_back(runs.back().candidates);
    // The replay with the full scan of test: the early abort must not
    // change a single instance.
    if (!same_instance(runs.back().instance,
                       replay_generate_optional(runs.back().seed, primesplit::test)))
      ++different;
  }
  // Only cleared here, never set, so that a difference found by the solver runs is kept.
  if (different > 0) identical = false;
  std::printf("  instances against the replay with test's full scan: %s\n",
              different == 0 ? "all identical" : "DIFFERENT");
  std::printf("  candidates per instance  median %6.0f   p90 %6.0f\n", median(candidates),
              quantile(candidates, 0.9));
  std::printf("  time per instance        median %6.2f ms  p90 %6.2f ms\n", median(seconds) * 1e3,
              quantile(seconds, 0.9) * 1e3);
  // Dividing the sums weights each seed by its candidates: 10 in 1 ms and 90 in 3 ms give 4 ms /
  // 100 = 40 us, where the mean of the two rates would be about 67 us.
  double total_candidates = 0, total_seconds = 0;
  for (const GeneratorRun& run : runs) {
    total_candidates += run.candidates;
    total_seconds += run.seconds;
  }
  std::printf("  time per candidate       %6.1f us (all seeds, set-up included)\n",
              total_seconds / total_candidates * 1e6);
  record("generator_candidates_median", median(candidates));
  record("generator_candidates_p90", quantile(candidates, 0.9));
  record("generator_median_ms", median(seconds) * 1e3);
  record("generator_p90_ms", quantile(seconds, 0.9) * 1e3);
  record("generator_candidate_us", total_seconds / total_candidates * 1e6);

  // The plain loop takes about 0.1 s a candidate, so it runs on the median
  // seed only: the seed whose number of candidates is the median of all.
  std::vector<GeneratorRun> by_candidates = runs;
  // A stable sort leaves seeds with equal counts in rising order, so the same counts always pick
  // the same seed.
  std::stable_sort(
      by_candidates.begin(), by_candidates.end(),
      [](const GeneratorRun& a, const GeneratorRun& b) { return a.candidates < b.candidates; });
  // With an even number of seeds this is the upper of the two middle ones: index 100 of 200. With
  // one seed it is index 0.
  const GeneratorRun& middle = by_candidates[by_candidates.size() / 2];
  Instance plain;
  const double plain_seconds =
      seconds_of([&] { plain = replay_generate_optional(middle.seed, plain_test); });
  const bool same = same_instance(plain, middle.instance);
  if (!same) identical = false;
  std::printf(
      "  median seed %u (%d candidates): plain loop %.1f s, primesplit %.2f ms: %.0f times "
      "faster, %s\n",
      middle.seed, middle.candidates, plain_seconds, middle.seconds * 1e3,
      plain_seconds / middle.seconds, same ? "identical" : "DIFFERENT");
  record("generator_vs_plain", plain_seconds / middle.seconds);
}

struct Target {
  // Must match a name given to record; for the solver that is bench_solver's key with its suffix,
  // such as "one_line" + "_vs_factor".
  const char* name;
  const char* label;
  // True for ratios, where more is better; false for times and memory, where the bound is a
  // ceiling.
  bool at_least;
  double bound;
};

const Target targets[] = {
    {"setup_ms", "set-up (input 2 against 0), ms", false, 0.3},
    {"one_line_vs_factor", "1 short line, times GNU factor", true, 1.0},
    {"ten_lines_vs_factor", "10 short lines, times GNU factor", true, 1.0},
    {"seven_digit_vs_factor", "1000 seven-digit, times GNU factor", true, 1.0},
    {"short_vs_factor", "1000 short 12-20 digits, times GNU factor", true, 3},
    {"smooth_vs_factor", "1000 smooth 100-digit, times GNU factor", true, 14},
    {"generator_vs_plain", "generator median seed, times plain loop", true, 3000},
    {"generator_median_ms", "generator median instance, ms", false, 8},
    {"generator_p90_ms", "generator p90 instance, ms", false, 16},
    {"peak_memory_mb", "peak memory, MiB", false, 8},
};

// A name that was not recorded gives 0, so the ratios to GNU factor print as MISSED on a machine
// without it.
double figure(const std::string& name) {
  for (const auto& [key, value] : figures)
    if (key == name) return value;
  return 0;
}

void print_targets() {
  std::printf("\nTargets\n  %-42s %10s %10s  %s", "measure", "figure", "target", "");
  if (!previous.empty()) std::printf("  %10s", "previous");
  std::printf("\n");
  for (const Target& target : targets) {
    const double value = figure(target.name);
    const bool met = target.at_least ? value >= target.bound : value <= target.bound;
    std::printf("  %-42s %10.2f %2s %7.2f  %-7s", target.label, value,
                target.at_least ? ">=" : "<=", target.bound, met ? "met" : "MISSED");
    // Asking count first leaves a blank where the older run lacks the figure; operator[] alone
    // would insert a 0 and print it.
    if (previous.count(target.name) != 0) std::printf("  %10.2f", previous[target.name]);
    std::printf("\n");
  }
}

void print_comparison() {
  if (previous.empty()) return;
  std::printf("\nEvery figure against the saved run\n  %-30s %12s %12s\n", "figure", "now",
              "previous");
  // Goes by today's figures, so a name found only in the saved run is not shown.
  for (const auto& [name, value] : figures) {
    std::printf("  %-30s %12.3f", name.c_str(), value);
    if (previous.count(name) != 0) std::printf(" %12.3f", previous[name]);
    std::printf("\n");
  }
}

void save(const char* path) {
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", path);
    std::exit(2);
  }
  for (const auto& [name, value] : figures) std::fprintf(file, "%s %.6f\n", name.c_str(), value);
  std::fclose(file);
}

void load(const char* path) {
  // Each line is cut at its first space: "setup_ms 0.213000" stores 0.213 under "setup_ms". A line
  // without a space is skipped, and a repeated name keeps its last value.
  for (const std::string& line : lines_of(read_file(path))) {
    const std::size_t space = line.find(' ');
    if (space != std::string::npos)
      previous[line.substr(0, space)] = std::strtod(line.c_str() + space + 1, nullptr);
  }
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    // An option given last, without its value, fails the second condition and ends in the usage
    // message.
    if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc) {
      options.seeds = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc) {
      options.save = argv[++i];
    } else if (std::strcmp(argv[i], "--compare") == 0 && i + 1 < argc) {
      options.compare = argv[++i];
    } else {
      std::fprintf(stderr, "usage: primesplit_bench [--seeds N] [--save FILE] [--compare FILE]\n");
      std::exit(2);
    }
  }
  // atoi gives 0 for text that is no number; at least one seed is needed, because the medians
  // cannot be taken of nothing.
  if (options.seeds < 1) options.seeds = 1;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  if (options.compare != nullptr) load(options.compare);
  std::printf("primesplit benchmark on %ld cores; every program runs single-threaded\n",
              sysconf(_SC_NPROCESSORS_ONLN));
  pin_to_this_core();
  std::printf("\n");
  bench_setup();
  bench_solver("short line (12 to 20 digits)", "one_line", random_numbers(1, 1, 12, 20), true,
               tiny_solver_runs);
  bench_solver("short lines (12 to 20 digits)", "ten_lines", random_numbers(10, 10, 12, 20), true,
               tiny_solver_runs);
  bench_solver("seven-digit numbers", "seven_digit", random_numbers(7, 1000, 7, 7), true,
               tiny_solver_runs);
  std::vector<std::string> smooth =
      lines_of(read_file(PRIMESPLIT_SOURCE_DIR "/bench/smooth_numbers.txt"));
  smooth.pop_back();  // the closing 0
  bench_solver("smooth 100-digit numbers (bench/smooth_numbers.txt)", "smooth", smooth, true);
  bench_solver("random 100-digit numbers", "random", random_numbers(100, 1000, 100, 100), false);
  bench_solver("short numbers (12 to 20 digits)", "short", random_numbers(20, 1000, 12, 20), true);
  bench_kernels();
  bench_generator(options.seeds);
  record("peak_memory_mb", static_cast<double>(peak_rss_kb) / 1024);
  std::printf("\nPeak memory of every primesplit and generator process: %.2f MiB\n",
              static_cast<double>(peak_rss_kb) / 1024);
  print_targets();
  print_comparison();
  if (options.save != nullptr) save(options.save);
  if (!identical) std::printf("\nOutput DIFFERENT from the plain loop\n");
  return identical ? 0 : 1;
}
