/*
 * Checks number routines that work on an int array holding one decimal digit per cell, units
 * first. The array's length in use is not passed along but sits in the shared digit_count, which
 * parse and read set and divide updates, so the tests load an array before they calculate with it
 * or classify it. Tables of cases drive parse, the arithmetic and the classification, while the
 * tests of read supply text as standard input and also check messages and what stays unread.
 */
#include "digits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "in_process.h"
#include "status.h"

namespace primesplit {
namespace {

// A buffer with guard cells behind the 100 that belong to the number.
struct GuardedDigits {
  // No digit equals -7, so a digit stored in a guard cell, even 0, shows.
  static constexpr int guard = -7;
  int cells[digit_capacity + 8];
  GuardedDigits() {
    for (int& cell : cells) cell = guard;
  }
  // Sees a write up to eight cells past the capacity; one further on would miss the guards.
  bool guards_intact() const {
    for (int i = digit_capacity; i < digit_capacity + 8; ++i)
      if (cells[i] != guard) return false;
    return true;
  }
};

// On failure number stays empty and is not compared, but count still is: a rejected text must
// leave digit_count at 0.
struct ParseCase {
  std::string text;
  int result;
  int count;
  std::string number;
};

class Parse : public testing::TestWithParam<ParseCase> {};

TEST_P(Parse, LoadsLeadingDigitRun) {
  const ParseCase& c = GetParam();
  GuardedDigits buffer;
  // A stale count that no case expects, so parse has to set digit_count itself, on failure too.
  digit_count = 55;
  EXPECT_EQ(parse(c.text.c_str(), buffer.cells), c.result);
  EXPECT_EQ(digit_count, c.count);
  if (c.result == status::success) {
    EXPECT_EQ(shown(buffer.cells), c.number);
  }
  EXPECT_TRUE(buffer.guards_intact());
}

// Parsing stops at the first character that is no digit, so 123abc gives 123, but a run of 101
// digits fails whatever follows it.
INSTANTIATE_TEST_SUITE_P(
    Texts, Parse,
    testing::Values(ParseCase{"1234", status::success, 4, "1234"},
                    ParseCase{"123abc", status::success, 3, "123"},
                    ParseCase{"007", status::success, 3, "007"},
                    ParseCase{"", status::invalid_input, 0, ""},
                    ParseCase{"x1", status::invalid_input, 0, ""},
                    ParseCase{std::string(100, '9'), status::success, 100, std::string(100, '9')},
                    ParseCase{std::string(101, '9'), status::invalid_input, 0, ""},
                    ParseCase{std::string(100, '1') + "2x", status::invalid_input, 0, ""}));

// The parameterised suite registers as Texts/Parse, so this plain test can share the name Parse.
TEST(Parse, StoresUnitsInCellZero) {
  int digits[digit_capacity];
  ASSERT_EQ(parse("1234", digits), status::success);
  EXPECT_EQ(digits[0], 4);
  EXPECT_EQ(digits[1], 3);
  EXPECT_EQ(digits[2], 2);
  EXPECT_EQ(digits[3], 1);
}

struct ArithmeticCase {
  const char* number;
  int divisor;
  int remainder;
  const char* quotient;  // what divide leaves, when the remainder is 0
};

class Arithmetic : public testing::TestWithParam<ArithmeticCase> {};

TEST_P(Arithmetic, ModuloAndDivide) {
  const ArithmeticCase& c = GetParam();
  int digits[digit_capacity];
  // ASSERT, because after a failed parse the array would be used uninitialised.
  ASSERT_EQ(parse(c.number, digits), status::success);
  EXPECT_EQ(modulo(digits, c.divisor), c.remainder);
  // divide is tested on exact divisions alone; 1000000 leaves 1 after 7, so that case ends here.
  if (c.remainder != 0) return;
  divide(digits, c.divisor);
  EXPECT_EQ(shown(digits), c.quotient);
}

// Quotients lose their leading zeros: 1000000 / 2 goes from seven cells to six, yet 0 / 5 keeps
// one cell.
INSTANTIATE_TEST_SUITE_P(Numbers, Arithmetic,
                         testing::Values(ArithmeticCase{"1000000", 7, 1, ""},
                                         ArithmeticCase{"1000000", 2, 0, "500000"},
                                         ArithmeticCase{"007", 7, 0, "1"},  // typed zeros go too
                                         ArithmeticCase{"999983", 999983, 0, "1"},
                                         ArithmeticCase{"1999966", 999983, 0, "2"},
                                         ArithmeticCase{"999999999999", 999999, 0, "1000001"},
                                         ArithmeticCase{"999999999998", 999999, 999998, ""},
                                         ArithmeticCase{"0", 5, 0, "0"}));

TEST(Divide, EmptyNumberBecomesOneCell) {
  int digits[digit_capacity] = {};
  // Set by hand, since a successful parse gives at least one digit.
  digit_count = 0;
  divide(digits, 3);
  EXPECT_EQ(digit_count, 1);
}

struct ClassifyCase {
  const char* number;
  int zero;
  int test_max;
};

class Classify : public testing::TestWithParam<ClassifyCase> {};

TEST_P(Classify, ZeroAndTestMax) {
  const ClassifyCase& c = GetParam();
  int digits[digit_capacity];
  ASSERT_EQ(parse(c.number, digits), status::success);
  EXPECT_EQ(zero(digits), c.zero);
  EXPECT_EQ(test_max(digits), c.test_max);
}

// The value limit is 1000000 inclusive, but length counts cells, typed zeros included: 00000001
// has eight and is too long although its value is 1.
INSTANTIATE_TEST_SUITE_P(Numbers, Classify,
                         testing::Values(ClassifyCase{"000", 1, status::success},
                                         ClassifyCase{"001", 0, status::success},
                                         ClassifyCase{"1000000", 0, status::success},
                                         ClassifyCase{"1000001", 0, status::cofactor_too_large},
                                         ClassifyCase{"9999999", 0, status::cofactor_too_large},
                                         ClassifyCase{"10000000", 0, status::cofactor_too_long},
                                         ClassifyCase{"00000001", 0, status::cofactor_too_long}));

// read takes standard input; each case gives it the text.
class Read : public testing::Test {
 protected:
  GuardedDigits buffer;
};

TEST_F(Read, LineOfDigits) {
  use_as_stdin("1234\n007\n");
  ASSERT_EQ(read(buffer.cells), status::success);
  EXPECT_EQ(digit_count, 4);
  EXPECT_EQ(buffer.cells[0], 4);
  EXPECT_EQ(buffer.cells[3], 1);
  // The second call continues on the next line, so the first must have consumed the newline after
  // 1234.
  ASSERT_EQ(read(buffer.cells), status::success);
  EXPECT_EQ(shown(buffer.cells), "007");
}

TEST_F(Read, InvalidLinesFail) {
  // Stricter than parse: the digits must run right up to a newline, so 12a and an unterminated 12
  // both fail.
  for (const char* text : {"", "\n", "12a\n", "12\r\n", " 12\n", "-5\n", "12"}) {
    const CapturedRun run = run_captured([this] { return read(buffer.cells); }, text);
    EXPECT_EQ(run.status, status::invalid_input) << text;
    EXPECT_EQ(run.err, "Error: Chybny vstup!\n") << text;
  }
}

// The line is rejected at its 101st digit: nothing is stored past the
// buffer and the rest of the line is left unread.
TEST_F(Read, OverlongLineStopsAtFirstExtraDigit) {
  int next = 0;
  const CapturedRun run = run_captured(
      [this, &next] {
        const int result = read(buffer.cells);
        // Called in the same run as read, to get the very next character: the 2 is the 101st digit
        // and is consumed, the 3 is not.
        next = std::getchar();
        return result;
      },
      std::string(100, '1') + "23\n");
  EXPECT_EQ(run.status, status::invalid_input);
  EXPECT_TRUE(buffer.guards_intact());
  EXPECT_EQ(next, '3');
}

TEST_F(Read, HundredDigitsFit) {
  use_as_stdin(std::string(100, '5') + "\n");
  ASSERT_EQ(read(buffer.cells), status::success);
  EXPECT_EQ(digit_count, 100);
  EXPECT_TRUE(buffer.guards_intact());
}

}  // namespace
}  // namespace primesplit
