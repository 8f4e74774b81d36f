// Grading through a fake runner, without processes: the order of what is
// told whatever order runs end in, the first failure, -k, --max-timeouts,
// the shrinker's choice and its runs alone, a live run's answers, and a
// run's failures said in turn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "grade/grade_program.h"
#include "grade/reference_answers.h"

namespace {

const std::string reference = "fake-primesplit";
const std::string program = "fake-student";

bool has_line(const std::string& input, const std::string& line) {
  return ("\n" + input).find("\n" + line + "\n") != std::string::npos;
}

RunResult exited(std::string out, double cpu_seconds = 1) {
  RunResult run;
  run.out = std::move(out);
  run.cpu_seconds = cpu_seconds;
  run.wall_seconds = cpu_seconds;
  run.peak_kib = 1000;
  return run;
}

// primesplit's report on each number before the line of zeros, with n
// itself as its factors; bug_on: the one number reported as n + 1.
std::string reports(const std::string& input, const std::string& bug_on = "") {
  std::string out;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    std::string line = input.substr(start, end - start);
    if (line == "0" || end == std::string::npos) break;
    std::string factors =
        !bug_on.empty() && line == bug_on ? std::to_string(std::stol(line) + 1) : line;
    out += "Prvociselny rozklad cisla " + line + " je:\n" + factors + "\n";
    start = end + 1;
  }
  return out;
}

// The reference reports each number as a prime; -generate makes a
// three-number instance, a different one each time; it fails on 77. The
// student's program reports 13 wrong, never ends on 99 and uses 100 s of
// CPU and 9 GB on 55; on 88 the machine always starves it, on 87 only the
// first time.
int starved_87 = 0;  // runs of 87 so far

RunResult fake_run(const RunRequest& request) {
  static int instances = 0;
  if (request.path == reference) {
    if (request.argument == "-generate") return exited(std::to_string(++instances) + "\n2\n3\n0\n");
    if (has_line(request.input, "77")) {
      RunResult failed = exited("");
      failed.status = 3;
      return failed;
    }
    return exited(reports(request.input), 0.001);
  }
  bool always = has_line(request.input, "88");
  if (always || (has_line(request.input, "87") && starved_87++ == 0)) {
    RunResult starved = exited("", 0.1);
    starved.ending = Ending::timed_out;
    starved.waits.longest_seconds = 2 * request.limits.seconds;
    return starved;
  }
  if (has_line(request.input, "99")) {
    RunResult hung = exited("");
    hung.ending = Ending::timed_out;
    hung.signal = 15;
    return hung;
  }
  if (has_line(request.input, "55")) {
    RunResult hungry = exited(reports(request.input), 100);
    hungry.peak_kib = 9000000;
    return hungry;
  }
  return exited(reports(request.input, "13"));
}

// Hands runs back in a turning order (the first under way, then the
// second, ...), as a pool may well end them, and notes how many were under
// way at once.
class FakeRunner final : public Runner {
 public:
  explicit FakeRunner(std::size_t slots) : slots_(slots) {}
  std::size_t slots() override { return slots_; }
  OrError<void> start(std::size_t tag, const RunRequest& request) override {
    under_way_.push_back({tag, request});
    if (under_way_.size() > most_under_way) most_under_way = under_way_.size();
    if (under_way_.size() > slots_) over_slots = true;
    started.push_back(request);
    alone.push_back(under_way_.size() == 1);
    return {};
  }
  OrError<Finished> next() override {
    EXPECT_FALSE(under_way_.empty());
    if (under_way_.empty()) return setup_error("nothing under way");
    std::size_t pick = calls_++ % under_way_.size();
    Finished finished{under_way_[pick].first, fake_run(under_way_[pick].second)};
    under_way_.erase(under_way_.begin() + static_cast<std::ptrdiff_t>(pick));
    return finished;
  }
  void cancel() override {
    cancelled += under_way_.size();
    under_way_.clear();
  }
  bool idle() const { return under_way_.empty(); }

  std::vector<RunRequest> started;
  std::vector<bool> alone;  // by run started: nothing else was under way
  std::size_t most_under_way = 0, cancelled = 0;
  bool over_slots = false;

 private:
  std::size_t slots_, calls_ = 0;
  std::vector<std::pair<std::size_t, RunRequest>> under_way_;
};

FrozenCases frozen(const std::vector<std::string>& inputs) {
  std::vector<Answered> cases;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    cases.push_back(
        {{"c" + std::to_string(i + 1), inputs[i]}, {reports(inputs[i]), "", 0, 0.001}, ""});
  return FrozenCases(std::move(cases));
}

// Each record as one line: its name and how it ended, its notes.
std::string told(const ProgramResult& result) {
  std::string text;
  for (const CaseRecord& record : result.records) {
    text += record.name + " " +
            (record.run ? std::string(kind_identifier(record.verdict.kind)) : record.why_not_run) +
            "\n";
    for (const std::string& note : record.notes) text += "  " + note + "\n";
  }
  Tally counts = tally(result);
  return text + std::to_string(counts.passed) + " passed, " + std::to_string(counts.failed) +
         " failed, " + std::to_string(counts.not_run) + " not run; cpu " +
         std::to_string(result.yours_cpu_seconds) + ", peak " +
         std::to_string(result.yours_peak_kib) + "\n";
}

struct SilentReporter final : Reporter {
  void program_end(const ProgramRun&, const ProgramResult&) override {}
};

// Saved inputs go to the working directory: a scratch one.
class Grade : public testing::Test {
 protected:
  void SetUp() override {
    char path[] = "/tmp/grade_test.XXXXXX";
    ASSERT_NE(mkdtemp(path), nullptr);
    dir_ = path;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir("/"), 0);
    EXPECT_EQ(std::system(("rm -rf " + dir_).c_str()), 0);
  }

  struct Graded {
    bool ok = false;
    ProgramResult result;
    Error error;
  };
  Graded grade_with(FakeRunner& runner, AnsweredCases& cases, const GradeOptions& options) {
    Graded graded;
    SilentReporter silent;
    OrError<void> done = grade(program, cases, options, runner, silent, graded.result);
    graded.ok = static_cast<bool>(done);
    if (!done) graded.error = done.error();
    EXPECT_TRUE(runner.idle()) << "grade left runs under way";
    EXPECT_FALSE(runner.over_slots) << "more runs under way than the runner has slots";
    return graded;
  }

 private:
  std::string dir_;
};

GradeOptions options_with(bool keep_going, std::size_t max_timeouts = 3, bool shrink = false) {
  GradeOptions options;
  options.reference = reference;
  options.isolation.trusted = false;
  options.keep_going = keep_going;
  options.max_timeouts = max_timeouts;
  options.shrink = shrink;
  return options;
}

const std::vector<std::string> mixed = {"2\n0\n",  "3\n0\n",  "13\n0\n", "55\n0\n", "5\n0\n",
                                        "99\n0\n", "13\n0\n", "99\n0\n", "99\n0\n", "7\n0\n"};

TEST_F(Grade, TellsTheSameAtAnyNumberOfSlots) {
  struct Run {
    bool keep_going;
    std::size_t max_timeouts;
    const char* expected;
  };
  const Run runs[] = {
      // The first failure ends it: the hungry run after it, under way, counts nothing.
      {false, 3,
       "c1 passed\nc2 passed\nc3 wrong_output\n  input saved to primesplit-compare-c3.txt\n"
       "c4 not run: the run stopped at the first failure (-k runs every check)\n"
       "c5 not run: the run stopped at the first failure (-k runs every check)\n"
       "c6 not run: the run stopped at the first failure (-k runs every check)\n"
       "c7 not run: the run stopped at the first failure (-k runs every check)\n"
       "c8 not run: the run stopped at the first failure (-k runs every check)\n"
       "c9 not run: the run stopped at the first failure (-k runs every check)\n"
       "c10 not run: the run stopped at the first failure (-k runs every check)\n"
       "2 passed, 1 failed, 7 not run; cpu 3.000000, peak 1000\n"},
      // -k up to the second time-out.
      {true, 2,
       "c1 passed\nc2 passed\nc3 wrong_output\n  input saved to primesplit-compare-c3.txt\n"
       "c4 passed\nc5 passed\nc6 timed_out\n  input saved to primesplit-compare-c6.txt\n"
       "c7 wrong_output\n  input saved to primesplit-compare-c7.txt\n"
       "c8 timed_out\n  input saved to primesplit-compare-c8.txt\n"
       "c9 not run: the run stopped after 2 time-outs (--max-timeouts)\n"
       "c10 not run: the run stopped after 2 time-outs (--max-timeouts)\n"
       "4 passed, 4 failed, 2 not run; cpu 107.000000, peak 9000000\n"},
      // -k to the end.
      {true, 0,
       "c1 passed\nc2 passed\nc3 wrong_output\n  input saved to primesplit-compare-c3.txt\n"
       "c4 passed\nc5 passed\nc6 timed_out\n  input saved to primesplit-compare-c6.txt\n"
       "c7 wrong_output\n  input saved to primesplit-compare-c7.txt\n"
       "c8 timed_out\n  input saved to primesplit-compare-c8.txt\n"
       "c9 timed_out\n  input saved to primesplit-compare-c9.txt\n"
       "c10 passed\n5 passed, 5 failed, 0 not run; cpu 109.000000, peak 9000000\n"},
  };
  for (const Run& run : runs)
    for (std::size_t slots : {1u, 2u, 3u, 8u}) {
      // Each run saves its inputs afresh.
      ASSERT_EQ(std::system("rm -f primesplit-compare-*"), 0);
      FrozenCases cases = frozen(mixed);
      FakeRunner runner(slots);
      Graded graded = grade_with(runner, cases, options_with(run.keep_going, run.max_timeouts));
      ASSERT_TRUE(graded.ok) << graded.error.message;
      EXPECT_EQ(told(graded.result), run.expected) << slots << " slots, -k " << run.keep_going;
      EXPECT_EQ(runner.most_under_way, std::min<std::size_t>(slots, mixed.size()));
    }
}

TEST_F(Grade, ShrinksTheFirstFailureInOrderAloneOnceTheRunsBeforeItEnded) {
  for (bool keep_going : {false, true}) {
    ASSERT_EQ(std::system("rm -f primesplit-compare-*"), 0);
    // c3 ends before c2, the first failure in order.
    const std::vector<std::string> inputs = {"2\n0\n", "4\n6\n13\n8\n0\n", "5\n13\n0\n", "3\n0\n",
                                             "5\n0\n", "6\n0\n",           "7\n0\n",     "8\n0\n"};
    FrozenCases cases = frozen(inputs);
    FakeRunner runner(4);
    Graded graded = grade_with(runner, cases, options_with(keep_going, 3, true));
    ASSERT_TRUE(graded.ok) << graded.error.message;
    std::string text = told(graded.result);
    EXPECT_NE(text.find("c2 wrong_output\n  input saved to primesplit-compare-c2.txt\n"
                        "  shrunk from 4 numbers to 1"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("c3-shrunk"), std::string::npos) << text;
    std::size_t tries = 0;
    for (std::size_t i = 0; i < runner.started.size(); ++i) {
      const std::string& input = runner.started[i].input;
      if (std::find(inputs.begin(), inputs.end(), input) != inputs.end()) continue;
      ++tries;
      EXPECT_TRUE(runner.alone[i]) << "a try of the shrinker beside another run: " << input;
    }
    EXPECT_GT(tries, 0u);
    EXPECT_EQ(text.find("c4 passed") != std::string::npos, keep_going) << text;
    EXPECT_EQ(runner.cancelled > 0, !keep_going);
  }
}

// A run the machine starved runs again once (87 passes then); starved
// twice, the check is not graded, no failure, and counts toward
// --max-timeouts.
TEST_F(Grade, StarvedRunsRunAgainThenNotGraded) {
  for (std::size_t slots : {1u, 3u}) {
    starved_87 = 0;
    FrozenCases cases = frozen({"2\n0\n", "87\n0\n", "88\n0\n", "3\n0\n", "88\n0\n", "5\n0\n"});
    FakeRunner runner(slots);
    Graded graded = grade_with(runner, cases, options_with(false, 2));
    ASSERT_TRUE(graded.ok) << graded.error.message;
    const std::string busy =
        "not graded: the machine was too busy: yours ran 0.1 s of CPU in 20.0 s";
    EXPECT_EQ(told(graded.result),
              "c1 passed\nc2 passed\nc3 " + busy + "\nc4 passed\nc5 " + busy +
                  "\nc6 not run: the run stopped after 2 time-outs (--max-timeouts)\n"
                  "3 passed, 0 failed, 3 not run; cpu 3.000000, peak 1000\n")
        << slots << " slots";
    std::size_t runs_of_88 = 0, runs_of_87 = 0;
    for (const RunRequest& request : runner.started) {
      runs_of_88 += request.input == "88\n0\n";
      runs_of_87 += request.input == "87\n0\n";
    }
    EXPECT_EQ(runs_of_88, 4u);
    EXPECT_EQ(runs_of_87, 2u);
  }
}

// A live run on the fake reference: a round's instance generated once, its
// answers asked ahead in parallel, the same records at any number of slots.
TEST_F(Grade, LiveCasesAnsweredThroughTheRunner) {
  std::string first;
  for (std::size_t slots : {1u, 5u}) {
    std::vector<Answered> given = {{{"given-1", "2\n0\n"}, {}, ""},
                                   {{"given-2", "3\n0\n"}, {}, ""}};
    LiveCases cases(reference, given, 3);
    FakeRunner runner(slots);
    Graded graded = grade_with(runner, cases, options_with(false));
    ASSERT_TRUE(graded.ok) << graded.error.message;
    std::size_t generated = 0;
    for (const RunRequest& request : runner.started) generated += request.argument == "-generate";
    EXPECT_EQ(generated, 3u);
    EXPECT_EQ(graded.result.records.size(), 2 + 3 * (input_classes().size() + 1));
    std::string text = told(graded.result);
    EXPECT_EQ(tally(graded.result).failed, 0u) << text;
    EXPECT_EQ(runner.most_under_way, slots);
    if (first.empty()) first = text;
    EXPECT_EQ(text, first);
  }
}

// The reference fails on 77: a set-up error when that case's turn comes,
// nothing when the run has stopped before it, though answered ahead.
TEST_F(Grade, AnAnswerThatFailsIsSaidInTurn) {
  for (std::size_t slots : {1u, 4u}) {
    std::vector<Answered> given = {{{"a", "2\n0\n"}, {}, ""}, {{"b", "77\n0\n"}, {}, ""}};
    LiveCases reaches(reference, given, 0);
    FakeRunner runner(slots);
    Graded graded = grade_with(runner, reaches, options_with(false));
    EXPECT_FALSE(graded.ok);
    EXPECT_EQ(graded.error.message, "primesplit itself failed on check b: it ended with status 3");
    EXPECT_EQ(graded.result.records.size(), 1u);

    given = {{{"a", "13\n0\n"}, {}, ""}, {{"b", "77\n0\n"}, {}, ""}};
    LiveCases stops_before(reference, given, 0);
    FakeRunner other(slots);
    graded = grade_with(other, stops_before, options_with(false));
    ASSERT_TRUE(graded.ok) << graded.error.message;
    EXPECT_EQ(tally(graded.result).failed, 1u);
  }
}

}  // namespace
