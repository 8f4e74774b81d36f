#include "solver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "digits.h"
#include "generator.h"
#include "in_process.h"
#include "status.h"

namespace primesplit {
namespace {

// One format for both solvers: "1" alone for the number 1, factors joined
// by " x ", and the tail joined like any factor.
struct ReportCase {
  const char* name;
  std::vector<Factor> factors;
  const char* cofactor;
  std::string line;
};

// Every factor slot filled with the widest ints, and a 100-digit tail.
std::vector<Factor> longest_factors() {
  std::vector<Factor> factors(max_factors, Factor{-2147483647 - 1, 2147483647});
  factors.back() = {2147483647, -2147483647 - 1};
  return factors;
}

const std::string& longest_tail() {
  static const std::string tail(digit_capacity, '9');
  return tail;
}

std::string longest_line() {
  std::string line;
  for (int i = 0; i + 1 < max_factors; ++i) line += "-2147483648^2147483647 x ";
  return line + "2147483647^-2147483648 x 1 x " + longest_tail();
}

class PrintReport : public testing::TestWithParam<ReportCase> {};

TEST_P(PrintReport, HeaderAndFactorLine) {
  const ReportCase& c = GetParam();
  const CapturedRun run = run_captured([&c] {
    print_report("0042", c.factors, c.cofactor);
    return 0;
  });
  EXPECT_EQ(run.out, "Prvociselny rozklad cisla 0042 je:\n" + c.line + "\n");
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PrintReport,
    testing::Values(
        ReportCase{"One", {}, nullptr, "1"},
        ReportCase{
            "ExponentsShownFromTwo", {{2, 3}, {7, 1}, {999983, 2}}, nullptr, "2^3 x 7 x 999983^2"},
        ReportCase{"TailAlone", {}, "01", "1 x 01"},
        ReportCase{"TailAfterFactors", {{2, 1}}, "1000003", "2 x 1 x 1000003"},
        // The most a report can hold: nothing may be cut off.
        ReportCase{"Longest", longest_factors(), longest_tail().c_str(), longest_line()}),
    [](const testing::TestParamInfo<ReportCase>& row) { return std::string(row.param.name); });

void* failing_allocation(std::size_t) { return nullptr; }

// The allocation failure ends the process at once with its own message.
// The generator's first candidate needs a buffer: its progress dot comes
// before the message, as when test allocated it.
struct AllocationCase {
  const char* name;
  void (*run)();
  const char* err_pattern;
};

void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }

class AllocationFailure : public testing::TestWithParam<AllocationCase> {};

TEST_P(AllocationFailure, ExitsWith255) {
  const AllocationCase& c = GetParam();
  EXPECT_EXIT(
      {
        allocate_memory = failing_allocation;
        c.run();
      },
      testing::ExitedWithCode(status::allocation_failed), c.err_pattern);
}

INSTANTIATE_TEST_SUITE_P(
    Callers, AllocationFailure,
    testing::Values(AllocationCase{"Solver", [] { solve_optional(); },
                                   "^ERROR: Cannot allocate malloc\\(\\) memory!\n$"},
                    AllocationCase{"Generator",
                                   [] {
                                     std::srand(1);
                                     generate_optional();
                                   },
                                   "^Generate . possibly large numbers?\\.ERROR: Cannot allocate "
                                   "malloc\\(\\) memory!\n$"},
                    AllocationCase{"SmoothnessTest", [] { test("12"); },
                                   "^ERROR: Cannot allocate malloc\\(\\) memory!\n$"}),
    [](const testing::TestParamInfo<AllocationCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace primesplit
