// The fixed-width solver and its "%lld"-style reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "in_process.h"
#include "solver.h"

namespace primesplit {
namespace {

// Reads through getchar, so a character that was pushed back with ungetc shows up as well.
std::string rest_of_stdin() {
  std::string rest;
  for (int c = std::getchar(); c != EOF; c = std::getchar()) rest += static_cast<char>(c);
  return rest;
}

// When ok is false, value is not compared, but rest still is: a failed read must also leave the
// input at a definite place.
struct ReadCase {
  std::string input;
  bool ok;
  long long value;
  std::string rest;  // what the next read sees
};

// Keeps test listings readable: a case prints as its escaped input.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << testing::PrintToString(c.input); }

// The order matters: the input is set, one number is read, and only then is the remainder drained,
// which leaves standard input at its end.
void expect_read(const ReadCase& c) {
  use_as_stdin(c.input);
  long long value = -1;
  EXPECT_EQ(read_integer(&value), c.ok) << c.input;
  if (c.ok) {
    EXPECT_EQ(value, c.value) << c.input;
  }
  EXPECT_EQ(rest_of_stdin(), c.rest) << c.input;
}

// Holds only values that fit long long, because the C standard leaves sscanf undefined for a
// number that does not fit.
class ReadInteger : public testing::TestWithParam<ReadCase> {};

// In range, the C library's own conversion is the oracle.
TEST_P(ReadInteger, AgreesWithLibraryConversion) {
  const ReadCase& c = GetParam();
  expect_read(c);
  long long value = -1;
  int consumed = -1;
  // The %n is not counted in the result, so one number gives 1. A failure gives 0 for "x1" and EOF
  // for "", and both must match ok being false.
  const int converted = std::sscanf(c.input.c_str(), "%lld%n", &value, &consumed);
  EXPECT_EQ(converted == 1, c.ok) << c.input;
  if (converted == 1) {
    EXPECT_EQ(value, c.value) << c.input;
    // For "12 x" the library consumes 2 characters, which is the 4 of the input less the 2 of the
    // rest.
    EXPECT_EQ(static_cast<std::size_t>(consumed), c.input.size() - c.rest.size()) << c.input;
  }
}

// The rest shows where reading stops. "0x10" is read in decimal, so it yields 0 and leaves "x10".
// A sign is used up even when no digit follows, so "- 5" fails and leaves " 5". The smallest value
// is written as a subtraction because 9223372036854775808 is not a valid long long literal.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ReadInteger,
    testing::Values(ReadCase{"12 x", true, 12, " x"}, ReadCase{"0x10", true, 0, "x10"},
                    ReadCase{" \t\n\v\f\r7\n", true, 7, "\n"}, ReadCase{"+12", true, 12, ""},
                    ReadCase{"  +0", true, 0, ""}, ReadCase{"-0 5", true, 0, " 5"},
                    ReadCase{"-42-1", true, -42, "-1"}, ReadCase{"012", true, 12, ""},
                    ReadCase{"0000000000000000000000000042", true, 42, ""},
                    ReadCase{"9223372036854775807", true, 9223372036854775807LL, ""},
                    ReadCase{"-9223372036854775808", true, -9223372036854775807LL - 1, ""},
                    ReadCase{"", false, 0, ""}, ReadCase{" \n ", false, 0, ""},
                    ReadCase{"x1", false, 0, "x1"}, ReadCase{"+", false, 0, ""},
                    ReadCase{"-", false, 0, ""}, ReadCase{"- 5", false, 0, " 5"},
                    ReadCase{"+-5", false, 0, "-5"}, ReadCase{"--5", false, 0, "-5"}));

// Kept apart from ReadInteger so that these inputs never reach sscanf.
class ReadOutOfRange : public testing::TestWithParam<ReadCase> {};

// Rejected on every C library; the whole digit run is consumed.
TEST_P(ReadOutOfRange, Fails) { expect_read(GetParam()); }

// The first two lie one step beyond each end of the range. The third would come out as a plausible
// 1 if the value were left to wrap, and the longer ones have more digits than the check at the
// edge alone would meet.
INSTANTIATE_TEST_SUITE_P(Tokens, ReadOutOfRange,
                         testing::Values(ReadCase{"9223372036854775808 1", false, 0, " 1"},
                                         ReadCase{"-9223372036854775809", false, 0, ""},
                                         ReadCase{"+18446744073709551617", false, 0,
                                                  ""},  // 1 modulo 2^64
                                         ReadCase{"92233720368547758070", false, 0, ""},
                                         ReadCase{"99999999999999999999999999999", false, 0, ""}));

const std::string input_error = "Error: Chybny vstup!\n";

// Builds the two lines expected for one number; for several numbers the results are simply joined,
// with nothing between them.
std::string report(const std::string& number, const std::string& factors) {
  return "Prvociselny rozklad cisla " + number + " je:\n" + factors + "\n";
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique in the suite.
struct SolveCase {
  const char* name;
  std::string input;
  std::string out;
  std::string err;
  int status;
};

// Shows the name instead of the fields, which keeps test listings short.
void PrintTo(const SolveCase& c, std::ostream* os) { *os << c.name; }

class SolveMandatory : public testing::TestWithParam<SolveCase> {};

// Output and error text are compared separately, so a case that fails midway checks both the
// reports already printed and the message.
TEST_P(SolveMandatory, PrintsReportsAndStatus) {
  const SolveCase& c = GetParam();
  const CapturedRun run = run_captured(solve_mandatory, c.input);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, c.status);
}

// The cases fall into groups. Primes up to 999983 are listed as factors, while whatever remains is
// shown as "1 x N" without being split: 1000006000009 is 1000003 squared, yet it appears whole.
// Any form of zero ends the run with status 0, and what follows it is ignored, as in "-0 12". A
// negative number, a non-number, a value out of range or a missing zero gives the error and status
// 100, after the reports for the numbers before it.
INSTANTIATE_TEST_SUITE_P(
    Inputs, SolveMandatory,
    testing::Values(
        SolveCase{"Twelve", "12 0", report("12", "2^2 x 3"), "", 0},
        SolveCase{"OneHoweverTyped", "1\n01 001\t+1 0\n",
                  report("1", "1") + report("1", "1") + report("1", "1") + report("1", "1"), "", 0},
        SolveCase{"SignAndLeadingZerosNotEchoed", "+12\n012\n0\n",
                  report("12", "2^2 x 3") + report("12", "2^2 x 3"), "", 0},
        SolveCase{"AnyWhiteSpaceSeparates", "\v\f\r6\t\n0", report("6", "2 x 3"), "", 0},
        SolveCase{"FifteenDistinctPrimes", "614889782588491410 0",
                  report("614889782588491410",
                         "2 x 3 x 5 x 7 x 11 x 13 x 17 x 19 x 23 x 29 x 31 x 37 x 41 x 43 x 47"),
                  "", 0},
        SolveCase{"PowerOfTwo", "4611686018427387904 0", report("4611686018427387904", "2^62"), "",
                  0},
        SolveCase{"LargestTablePrimeSquared", "999966000289 0", report("999966000289", "999983^2"),
                  "", 0},
        SolveCase{"LargestValue", "9223372036854775807 0",
                  report("9223372036854775807", "7^2 x 73 x 127 x 337 x 92737 x 649657"), "", 0},
        SolveCase{"PrimeAboveTableIsTailAlone", "1000003 0", report("1000003", "1 x 1000003"), "",
                  0},
        SolveCase{"TailJoinedAfterFactors", "2000006 0", report("2000006", "2 x 1 x 1000003"), "",
                  0},
        SolveCase{"SquareOfPrimeAboveTable", "1000006000009 0",
                  report("1000006000009", "1 x 1000006000009"), "", 0},
        SolveCase{"LargestPrime", "9223372036854775783 0",
                  report("9223372036854775783", "1 x 9223372036854775783"), "", 0},
        SolveCase{"HexPrefixReadsAsZero", "0x10", "", "", 0},
        SolveCase{"MinusZeroEnds", "-0 12", "", "", 0},
        SolveCase{"EmptyInput", "", "", input_error, 100},
        SolveCase{"NegativeNumber", "-4 0", "", input_error, 100},
        SolveCase{"MostNegativeNumber", "-9223372036854775808 0", "", input_error, 100},
        SolveCase{"ReportsStayBeforeNonNumber", "12 x", report("12", "2^2 x 3"), input_error, 100},
        SolveCase{"EndOfInputBeforeZero", "12\n", report("12", "2^2 x 3"), input_error, 100},
        SolveCase{"SignWithoutDigits", "12 + 5 0", report("12", "2^2 x 3"), input_error, 100},
        SolveCase{"AboveRange", "9223372036854775808 0", "", input_error, 100},
        SolveCase{"BelowRange", "-9223372036854775809 0", "", input_error, 100},
        SolveCase{"FarAboveRange", "7 99999999999999999999999 0", report("7", "7"), input_error,
                  100}),
    [](const testing::TestParamInfo<SolveCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace primesplit
