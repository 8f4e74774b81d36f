// The pool of slot processes on real programs: results back whole and
// under their tags, runs truly at once, and runs cancelled killed and
// reaped, the pool still working after.
#include "run/run_pool.h"

#include <fcntl.h>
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
  // Takes one run back: its output is its input.
  auto take_one = [&]() {
    OrError<Finished> finished = pool.next();
    ASSERT_TRUE(finished) << finished.error().message;
    ASSERT_EQ(inputs.count(finished->tag), 1u) << "tag " << finished->tag;
    ASSERT_TRUE(finished->run) << finished->run.error().message;
    EXPECT_EQ(finished->run->ending, Ending::exited);
    EXPECT_EQ(finished->run->out, inputs[finished->tag]);
    inputs.erase(finished->tag);
  };
  for (std::size_t tag = 10; tag < 16; ++tag) {
    if (tag >= 13) take_one();  // every slot busy
    // Three MB of input, more than any pipe holds, different for each run.
    inputs[tag] = std::string(3 << 20, static_cast<char>('a' + tag - 10)) + "\n";
    OrError<void> started = pool.start(tag, {"/bin/cat", inputs[tag], direct(10), ""});
    ASSERT_TRUE(started) << started.error().message;
  }
  while (!inputs.empty()) take_one();
  ASSERT_TRUE(pool.start(1, {"/no/such/program", "", direct(10), ""}));
  OrError<Finished> missing = pool.next();
  ASSERT_TRUE(missing && missing->run);
  EXPECT_EQ(missing->run->ending, Ending::exec_failed);
  EXPECT_NE(missing->run->exec_errno, 0);
}

// A script that waits until count runs of it have started.
std::string meeting_of(const std::string& dir, int count) {
  std::string script = dir + "/meet";
  FILE* file = std::fopen(script.c_str(), "w");
  if (!file) return "";
  std::fprintf(file,
               "touch %s/here.$$\n"
               "while [ \"$(ls %s | grep -c here)\" -lt %d ]; do sleep 0.02; done\n",
               dir.c_str(), dir.c_str(), count);
  std::fclose(file);
  return script;
}

// Four runs that each wait until all four have started: one at a time,
// the first would wait until its time limit.
TEST_F(Pool, RunsAtOnce) {
  char dir[] = "/tmp/run_pool_test.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string script = meeting_of(dir, 4);
  RunPool pool(4);
  for (std::size_t tag = 0; tag < 4; ++tag)
    ASSERT_TRUE(pool.start(tag, {"/bin/sh", "", direct(20), script}));
  for (int i = 0; i < 4; ++i) {
    OrError<Finished> finished = pool.next();
    ASSERT_TRUE(finished && finished->run);
    EXPECT_EQ(finished->run->ending, Ending::exited) << "run " << finished->tag;
    EXPECT_EQ(finished->run->status, 0);
  }
  EXPECT_EQ(std::system(("rm -rf " + std::string(dir)).c_str()), 0);
}

std::size_t tokens_in(int take) {
  std::size_t count = 0;
  char token = 0;
  while (read(take, &token, 1) == 1) ++count;
  return count;
}

// With two tokens, a pool of up to eight runs three at once: its own and
// one for each token, which it gives back when its runs have ended.
TEST_F(Pool, TokensWidenIt) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  ASSERT_EQ(write(fds[1], "++", 2), 2);
  char dir[] = "/tmp/run_pool_test.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string script = meeting_of(dir, 3);
  {
    RunPool pool(8, {}, {fds[0], fds[1]});
    EXPECT_EQ(pool.slots(), 1u);
    for (std::size_t tag = 0; tag < 3; ++tag) {
      ASSERT_GT(pool.slots(), tag);
      ASSERT_TRUE(pool.start(tag, {"/bin/sh", "", direct(20), script}));
    }
    EXPECT_EQ(pool.slots(), 3u) << "no token is left for a fourth";
    for (int i = 0; i < 3; ++i) {
      OrError<Finished> finished = pool.next();
      ASSERT_TRUE(finished && finished->run);
      EXPECT_EQ(finished->run->status, 0) << "run " << finished->tag;
    }
    EXPECT_EQ(tokens_in(fds[0]), 2u) << "the tokens are not back once the runs ended";
    ASSERT_EQ(write(fds[1], "++", 2), 2);
    // Ended with runs under way, it gives back what they held.
    for (std::size_t tag = 0; tag < 3; ++tag) {
      ASSERT_GT(pool.slots(), tag);
      ASSERT_TRUE(pool.start(tag, {"/bin/sleep", "", direct(60), "30"}));
    }
  }
  EXPECT_EQ(tokens_in(fds[0]), 2u) << "the tokens are not back once the pool ended";
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(std::system(("rm -rf " + std::string(dir)).c_str()), 0);
}

TEST_F(Pool, CancelledRunsAreKilledAndReaped) {
  RunPool pool(3);
  for (std::size_t tag = 0; tag < 3; ++tag)
    ASSERT_TRUE(pool.start(tag, {"/bin/sleep", "", direct(60), "30"}));
  usleep(200000);  // the sleeps have started
  EXPECT_EQ(descendants().size(), 6u) << "three slots and their sleeps";
  pool.cancel();
  EXPECT_TRUE(descendants().empty()) << "a slot or its run outlived the cancel";
  ASSERT_TRUE(pool.start(7, {"/bin/echo", "", direct(10), "again"}));
  OrError<Finished> finished = pool.next();
  ASSERT_TRUE(finished && finished->run);
  EXPECT_EQ(finished->tag, 7u);
  EXPECT_EQ(finished->run->out, "again\n");
}

}  // namespace
