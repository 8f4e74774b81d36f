// The shrinker on made-up failures: each callback stands for a program
// with one bug, and says whether a candidate still shows it.
#include "grade/shrink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Matches whole lines only: the newline put in front lets the first line match too, and "7" is not
// found in "17\n". A last line without its newline does not count.
bool has_line(const std::string& input, const std::string& line) {
  return ("\n" + input).find("\n" + line + "\n") != std::string::npos;
}

// For a last line without a newline, find returns npos; min turns that into the input's size, so
// the line is still measured and the loop then ends.
bool has_line_longer_than(const std::string& input, std::size_t length) {
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = std::min(input.find('\n', start), input.size());
    if (end - start > length) return true;
    start = end + 1;
  }
  return false;
}

// Covers the two ordinary answers; the third, Trial::stop, is returned directly by the test that
// needs it.
Trial when(bool fails) { return fails ? Trial::fails_the_same_way : Trial::does_not; }

struct ShrinkCase {
  const char* name;
  std::string input;
  // Whether shrink may cut digits from a number as well as drop whole lines.
  bool shorten;
  // Plays the buggy program: true when the candidate still shows the bug.
  std::function<bool(const std::string&)> fails;
  std::string expected;
  // Lines before the line of zeros, which is itself not counted, nor is what follows it.
  std::size_t numbers_before, numbers_after;
};

// 100 digits in two different runs, so the expected result shows which end was cut: 21 sevens are
// the first 21 digits.
const std::string long_number = std::string(60, '7') + std::string(40, '3');

class ShrinkTable : public testing::TestWithParam<ShrinkCase> {};

// Records every candidate the search hands out, which lets the test check the result and also its
// cost: runs must equal the number of calls, and no candidate may be tried twice, since a repeat
// would spend a run on a known answer.
TEST_P(ShrinkTable, FindsTheSmallestInputThatStillFails) {
  const ShrinkCase& c = GetParam();
  std::vector<std::string> tried;
  Shrunk shrunk = shrink(c.input, c.shorten, [&](const std::string& candidate, double) {
    tried.push_back(candidate);
    return when(c.fails(candidate));
  });
  EXPECT_EQ(shrunk.input, c.expected);
  EXPECT_EQ(shrunk.numbers_before, c.numbers_before);
  EXPECT_EQ(shrunk.numbers_after, c.numbers_after);
  EXPECT_EQ(shrunk.end, ShrinkEnd::done);
  EXPECT_EQ(shrunk.runs, static_cast<int>(tried.size()));
  for (const std::string& candidate : tried) {
    EXPECT_EQ(std::count(tried.begin(), tried.end(), candidate), 1) << "tried twice: " << candidate;
  }
}

// The predicates are often looser than the expected result, so the difference is the shrinker's
// own rule. In the last row any 21 digits would fail, but a cut to the first 21 of 24 zeros and a
// 1 leaves a line of zeros, which would end the input; the number therefore stays whole. In the
// row whose predicate is always true, "3 " outlasts the valid numbers, and the "5" after the
// terminator stays uncounted.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShrinkTable,
    testing::Values(
        ShrinkCase{"OneNumberOfSixShowsTheBug", "12\n18446744073709551617\n7\n99\n1000003\n8\n0\n",
                   false,
                   [](const std::string& in) { return has_line(in, "18446744073709551617"); },
                   "18446744073709551617\n0\n", 6, 1},
        ShrinkCase{"TwoNumbersTogetherStayInTheirOrder", "1\n2\n3\n4\n5\n6\n0\n", false,
                   [](const std::string& in) { return has_line(in, "2") && has_line(in, "5"); },
                   "2\n5\n0\n", 6, 2},
        ShrinkCase{"RuleBreakingLineAndTerminatorAreKept", "1\n2\n3 \n4\n0\n5\n", false,
                   [](const std::string&) { return true; }, "3 \n0\n5\n", 4, 1},
        ShrinkCase{"WithoutTerminatorEveryLineIsANumber", "1\n2\n3\n", false,
                   [](const std::string& in) { return has_line(in, "3"); }, "3\n", 3, 1},
        ShrinkCase{"TooLongLineOfZerosIsARuleBreakNotTheEnd",
                   "1\n" + std::string(101, '0') + "\n2\n0\n", false,
                   [](const std::string& in) { return in.size() > 100; },
                   std::string(101, '0') + "\n0\n", 3, 1},
        ShrinkCase{"NumbersShortenedWhenAllowed", "5\n" + long_number + "\n6\n0\n", true,
                   [](const std::string& in) { return has_line_longer_than(in, 20); },
                   std::string(21, '7') + "\n0\n", 3, 1},
        ShrinkCase{"NumbersKeptWholeOtherwise", "5\n" + long_number + "\n6\n0\n", false,
                   [](const std::string& in) { return has_line_longer_than(in, 20); },
                   long_number + "\n0\n", 3, 1},
        ShrinkCase{"NeverShortenedIntoALineOfZeros", "4\n" + std::string(24, '0') + "1\n0\n", true,
                   [](const std::string& in) { return has_line_longer_than(in, 20); },
                   std::string(24, '0') + "1\n0\n", 2, 1}),
    [](const testing::TestParamInfo<ShrinkCase>& row) { return row.param.name; });

// Limits are runs, then seconds, so {3, 30} ends the search after three calls. Whatever it returns
// must be a candidate that failed, hence the line "7", and three runs must be enough to drop at
// least one of the eight numbers.
TEST(Shrink, StopsAtTheRunLimitWithTheBestSoFar) {
  int runs = 0;
  Shrunk shrunk = shrink("1\n2\n3\n4\n5\n6\n7\n8\n0\n", false,
                         [&](const std::string& in, double) {
                           ++runs;
                           return when(has_line(in, "7"));
                         },
                         {3, 30});
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(shrunk.runs, 3);
  EXPECT_EQ(shrunk.end, ShrinkEnd::run_limit);
  EXPECT_TRUE(has_line(shrunk.input, "7"));
  EXPECT_LT(shrunk.numbers_after, 8u);
}

// A fake clock moves 4 s with each run, so the callback is told 10, 6 and 2 s are left; at 12 s
// the limit of 10 is past and no fourth run starts. Nothing failed, so the input comes back
// unchanged.
TEST(Shrink, StopsAtTheTimeLimitAndPassesWhatIsLeft) {
  double clock = 0;
  std::vector<double> left;
  Shrunk shrunk = shrink(
      "1\n2\n3\n4\n5\n6\n7\n8\n0\n", false,
      [&](const std::string&, double seconds_left) {
        left.push_back(seconds_left);
        clock += 4;
        return Trial::does_not;
      },
      {200, 10}, [&] { return clock; });
  EXPECT_EQ(left, (std::vector<double>{10, 6, 2}));
  EXPECT_EQ(shrunk.end, ShrinkEnd::time_limit);
  EXPECT_EQ(shrunk.input, "1\n2\n3\n4\n5\n6\n7\n8\n0\n");
}

// A stop is no verdict on the candidate: the result keeps the whole input, and no further run is
// made.
TEST(Shrink, AStopEndsTheSearchAtOnce) {
  int runs = 0;
  Shrunk shrunk = shrink("1\n2\n3\n4\n0\n", true, [&](const std::string&, double) {
    ++runs;
    return Trial::stop;
  });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(shrunk.end, ShrinkEnd::stopped);
  EXPECT_EQ(shrunk.input, "1\n2\n3\n4\n0\n");
}

TEST(Shrink, CountsTheNumbersBeforeTheLineOfZeros) {
  struct Count {
    std::string input;
    std::size_t numbers;
  };
  // A terminator is a line of 1 to 100 zeros ended by a plain newline. So "00" ends the input,
  // while a "0" without its newline, "0\r" and 101 zeros each count as a number, as does an empty
  // line. Without a terminator every line counts.
  const Count cases[] = {
      {"", 0},
      {"0\n", 0},
      {"12\n0\nnot a number\n", 1},
      {"12\n", 1},
      {"12\n0", 2},
      {"1\n00\n2\n", 1},
      {"1\n\n2\n0\n", 3},
      {"1\r\n0\r\n", 2},
      {"1\n" + std::string(101, '0') + "\n0\n", 2},
  };
  for (const Count& c : cases) EXPECT_EQ(count_numbers(c.input), c.numbers) << c.input;
}

// What the student reads about the search, for each way it can end.
struct NotesCase {
  const char* name;
  // Built by hand through ended, so the wording is tested without running a search.
  Shrunk shrunk;
  std::vector<std::string> notes;
};

// Lets GoogleTest name the row in a failure message instead of printing the struct's bytes.
void PrintTo(const NotesCase& c, std::ostream* os) { *os << c.name; }

// The original input for every row; rows where nothing smaller was found return it as the result
// too.
const std::string six_numbers = "1\n2\n3\n4\n5\n6\n0\n";

// The closing "0" adds a line: 13 numbers make 14 lines, of which 12 are shown and 2 reported as
// more.
std::string numbers_up_to(int last) {
  std::string input;
  for (int n = 1; n <= last; ++n) input += std::to_string(n) + "\n";
  return input + "0\n";
}

// Sets only the fields these rows vary and leaves runs at its default, as the expected notes take
// their figures from the counts and the limits.
Shrunk ended(const std::string& input, std::size_t before, std::size_t after, ShrinkEnd end) {
  Shrunk shrunk;
  shrunk.input = input;
  shrunk.numbers_before = before;
  shrunk.numbers_after = after;
  shrunk.end = end;
  return shrunk;
}

class Notes : public testing::TestWithParam<NotesCase> {};

TEST_P(Notes, SayWhatWasFoundAndWhyItStopped) {
  const NotesCase& c = GetParam();
  // The "200 runs" and "30 s" in the expected notes come from these limits.
  EXPECT_EQ(shrink_notes(six_numbers, c.shrunk, {200, 30}), c.notes);
}

const std::string found = ", the smallest input found that still fails the same way:";

// The note on stopping early belongs to the two limits alone; a finished search adds none, whether
// or not it found something smaller. The last row's 20 comes from numbers_before, not from
// counting six_numbers.
INSTANTIATE_TEST_SUITE_P(
    Ends, Notes,
    testing::Values(
        NotesCase{"Found",
                  ended("5\n0\n", 6, 1, ShrinkEnd::done),
                  {"shrunk from 6 numbers to 1" + found, "  \"5\"", "  \"0\""}},
        NotesCase{"StoppedAtTheRunLimit",
                  ended("4\n5\n6\n0\n", 6, 3, ShrinkEnd::run_limit),
                  {"shrunk from 6 numbers to 3" + found, "  \"4\"", "  \"5\"", "  \"6\"", "  \"0\"",
                   "shrinking stopped early, at its limit of 200 runs: a smaller input may still "
                   "fail the same way"}},
        NotesCase{"StoppedAtTheTimeLimitWithNothingSmaller",
                  ended(six_numbers, 6, 6, ShrinkEnd::time_limit),
                  {"no smaller input found fails the same way",
                   "shrinking stopped early, at its limit of 30 s: a smaller input may still "
                   "fail the same way"}},
        NotesCase{"NothingSmaller",
                  ended(six_numbers, 6, 6, ShrinkEnd::done),
                  {"no smaller input found fails the same way"}},
        // Twelve lines are shown, and how many more there are.
        NotesCase{"LongInputCut",
                  ended(numbers_up_to(13), 20, 13, ShrinkEnd::done),
                  {"shrunk from 20 numbers to 13" + found, "  \"1\"", "  \"2\"", "  \"3\"",
                   "  \"4\"", "  \"5\"", "  \"6\"", "  \"7\"", "  \"8\"", "  \"9\"", "  \"10\"",
                   "  \"11\"", "  \"12\"", "  ... (2 more lines)"}}),
    [](const testing::TestParamInfo<NotesCase>& row) { return std::string(row.param.name); });

}  // namespace
