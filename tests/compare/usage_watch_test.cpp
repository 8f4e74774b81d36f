// The starvation rule: what the waits of a run's tasks in the run queue
// say of a run stopped at the wall-clock limit, at a CPU-time limit of 1 s.
#include "run/usage_watch.h"

#include <gtest/gtest.h>

namespace {

struct StarvedCase {
  const char* name;
  RunWaits waits;
  double cpu_limit_seconds;
  bool starved;
};

void PrintTo(const StarvedCase& c, std::ostream* os) { *os << c.name; }

class Starved : public testing::TestWithParam<StarvedCase> {};

TEST_P(Starved, ByTheWaits) {
  const StarvedCase& c = GetParam();
  EXPECT_EQ(starved(c.waits, c.cpu_limit_seconds), c.starved);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, Starved,
    testing::Values(
        // One task waited longer than all of the run could have run.
        StarvedCase{"OneTaskWaitedLonger", {1.2, 1.2, 8}, 1, true},
        StarvedCase{"OneTaskWaitedAsLong", {1.0, 1.0, 1}, 1, false},
        // bwrap, the launcher and a one-task program, one after the other.
        StarvedCase{"OneTaskProgramsChainWaitedLonger", {0.5, 1.3, 1}, 1, true},
        // Eight threads may keep each other waiting seven times their CPU time.
        StarvedCase{"ThreadsKeptEachOtherWaiting", {0.9, 6.0, 8}, 1, false},
        StarvedCase{"LittleWaiting", {0.1, 0.3, 1}, 1, false},
        StarvedCase{"NoCpuLimit", {5, 5, 1}, 0, false}),
    [](const testing::TestParamInfo<StarvedCase>& row) { return std::string(row.param.name); });

}  // namespace
