// The pool of slot processes on real programs: results back whole and
// under their tags, runs truly at once, and runs cancelled killed and
// reaped, the pool still working after.
#include "run/run_pool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "run/process_tree.h"

namespace {

RunLimits direct(double seconds) { return {seconds, 8 << 20, 1 << 20, 0, {}}; }

class Pool : public testing::Test {
 protected:
  // A slot stops its run on SIGTERM as the tool does.
  static void SetUpTestSuite() { install_signal_handlers(); }
};

TEST_F(Pool, ResultsComeBackWholeUnderTheirTags) {
  RunPool pool(3);
  std::map<std::size_t, std::string> inputs;
  Error error;
  for (std::size_t tag = 10; tag < 16; ++tag) {
    // Three MB of input, more than any pipe holds, different for each run.
    inputs[tag] = std::string(3 << 20, static_cast<char>('a' + tag - 10)) + "\n";
    if (tag >= 13) {  // every slot busy: take one back first
      std::size_t back = 0;
      RunResult result;
      std::string system_error;
      ASSERT_TRUE(pool.next(back, result, system_error, error)) << error.message;
      EXPECT_EQ(result.out, inputs[back]);
      inputs.erase(back);
    }
    ASSERT_TRUE(pool.start(tag, {"/bin/cat", inputs[tag], direct(10), ""}, error)) << error.message;
  }
  while (!inputs.empty()) {
    std::size_t back = 0;
    RunResult result;
    std::string system_error;
    ASSERT_TRUE(pool.next(back, result, system_error, error)) << error.message;
    ASSERT_EQ(inputs.count(back), 1u) << "tag " << back;
    EXPECT_EQ(result.ending, Ending::exited);
    EXPECT_EQ(result.out, inputs[back]);
    inputs.erase(back);
  }
  RunResult missing;
  std::string system_error;
  ASSERT_TRUE(pool.start(1, {"/no/such/program", "", direct(10), ""}, error));
  std::size_t back = 0;
  ASSERT_TRUE(pool.next(back, missing, system_error, error));
  EXPECT_EQ(missing.ending, Ending::exec_failed);
  EXPECT_NE(missing.exec_errno, 0);
}

// Four runs that each wait until all four have started: one at a time,
// the first would wait until its time limit.
TEST_F(Pool, RunsAtOnce) {
  char dir[] = "/tmp/run_pool_test.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string script = std::string(dir) + "/meet";
  FILE* file = std::fopen(script.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fprintf(file,
               "touch %s/here.$$\n"
               "while [ \"$(ls %s | grep -c here)\" -lt 4 ]; do sleep 0.02; done\n",
               dir, dir);
  std::fclose(file);
  RunPool pool(4);
  Error error;
  for (std::size_t tag = 0; tag < 4; ++tag)
    ASSERT_TRUE(pool.start(tag, {"/bin/sh", "", direct(20), script}, error)) << error.message;
  for (int i = 0; i < 4; ++i) {
    std::size_t tag = 0;
    RunResult result;
    std::string system_error;
    ASSERT_TRUE(pool.next(tag, result, system_error, error)) << error.message;
    EXPECT_EQ(result.ending, Ending::exited) << "run " << tag;
    EXPECT_EQ(result.status, 0);
  }
  EXPECT_EQ(std::system(("rm -rf " + std::string(dir)).c_str()), 0);
}

TEST_F(Pool, CancelledRunsAreKilledAndReaped) {
  RunPool pool(3);
  Error error;
  for (std::size_t tag = 0; tag < 3; ++tag)
    ASSERT_TRUE(pool.start(tag, {"/bin/sleep", "", direct(60), "30"}, error)) << error.message;
  usleep(200000);  // the sleeps have started
  EXPECT_EQ(descendants().size(), 6u) << "three slots and their sleeps";
  pool.cancel();
  EXPECT_TRUE(descendants().empty()) << "a slot or its run outlived the cancel";
  std::size_t tag = 0;
  RunResult result;
  std::string system_error;
  ASSERT_TRUE(pool.start(7, {"/bin/echo", "", direct(10), "again"}, error)) << error.message;
  ASSERT_TRUE(pool.next(tag, result, system_error, error)) << error.message;
  EXPECT_EQ(tag, 7u);
  EXPECT_EQ(result.out, "again\n");
}

}  // namespace
