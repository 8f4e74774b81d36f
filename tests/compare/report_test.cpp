// The report formats, byte for byte: a student reads the text, an
// autograder parses TAP and JUnit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "in_process.h"
#include "report/reporter.h"

namespace {

const std::string reason = "not run: the run stopped at the first failure (-k runs every check)";

// The marker under the first difference, as explain indents it.
const std::string marker = std::string(26, ' ') + "^";

Verdict failed_verdict() {
  return {Kind::should_have_rejected,
          "should have rejected this input",
          {{"input line 1: \"12 \" (2 digits and 1 other character, ends with a space)"},
           {"  expected (primesplit): \"Error: Chybny vstup!\"", Tone::expected},
           {"  yours:                 \"Prvo\"", Tone::yours},
           {marker, Tone::marker}}};
}

// A run of three cases that stopped at the second: one passed, one failed,
// one not run; the failure took more than half of the time limit.
ProgramResult three_cases() {
  ProgramResult result;
  result.records = {
      {"one", true, {}, {}, 0.010, 0.001},
      {"trailing-space",
       true,
       failed_verdict(),
       {"input saved to primesplit-compare-trailing-space.txt"},
       6.250,
       0.002},
      {"crlf", false, {}, {}, 0, 0},
  };
  result.yours_cpu_seconds = 0.15;
  result.yours_peak_kib = 5017;
  return result;
}

const ProgramRun a_out{"./a.out", "/usr/bin/primesplit", 3, 10};

// Every call a run makes, in order, with what the reporter writes captured.
primesplit::CapturedRun reported(Reporter& reporter, const ProgramResult& result) {
  return primesplit::run_captured([&] {
    reporter.start();
    reporter.program_begin(a_out);
    for (std::size_t i = 0; i < result.records.size(); ++i)
      reporter.case_graded(result.records[i], i + 1);
    reporter.program_end(a_out, result);
    reporter.end();
    return 0;
  });
}

const std::string summary =
    "time: yours 6.260 s in all (0.150 s CPU, peak memory 4.9 MB), primesplit 0.003 s\n"
    "slowest check: trailing-space, yours 6.250 s, primesplit 0.002 s\n"
    "warning: on trailing-space your program took 6.250 s, more than half of the time limit of "
    "10 s (-t), with 3.750 s to spare: a slower machine may run out of time\n"
    "1 check " +
    reason + "\n";

// The summary's lines as TAP diagnostics.
std::string as_diagnostics(const std::string& lines) {
  std::string text;
  for (std::size_t start = 0; start < lines.size();) {
    const std::size_t end = lines.find('\n', start);
    text += "# " + lines.substr(start, end + 1 - start);
    start = end + 1;
  }
  return text;
}

const std::string plain_failure =
    "FAIL trailing-space: should have rejected this input\n"
    "    input line 1: \"12 \" (2 digits and 1 other character, ends with a space)\n"
    "      expected (primesplit): \"Error: Chybny vstup!\"\n"
    "      yours:                 \"Prvo\"\n"
    "    " +
    marker +
    "\n"
    "    input saved to primesplit-compare-trailing-space.txt\n";

struct FormatCase {
  const char* name;
  ReportSettings settings;
  std::string out;
  std::string err;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class Report : public testing::TestWithParam<FormatCase> {};

TEST_P(Report, WritesTheRunExactly) {
  const FormatCase& c = GetParam();
  const std::unique_ptr<Reporter> reporter = make_reporter(c.settings);
  const primesplit::CapturedRun run = reported(*reporter, three_cases());
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Report,
    testing::Values(
        FormatCase{"Text",
                   {Format::text, false, false},
                   plain_failure + summary + "1 passed, 1 failed\n",
                   ""},
        // Colour marks the verdict, and each tone after its indent.
        FormatCase{"TextInColour",
                   {Format::text, true, false},
                   "\033[1;31mFAIL\033[0m trailing-space: should have rejected this input\n"
                   "    input line 1: \"12 \" (2 digits and 1 other character, ends with a space)\n"
                   "      \033[32mexpected (primesplit): \"Error: Chybny vstup!\"\033[0m\n"
                   "      \033[31myours:                 \"Prvo\"\033[0m\n"
                   "    " +
                       std::string(26, ' ') +
                       "\033[1m^\033[0m\n"
                       "    input saved to primesplit-compare-trailing-space.txt\n" +
                       summary + "1 passed, 1 failed\n",
                   ""},
        // Progress on standard error: a dot a case run, F and a newline a
        // failure, nothing for a case not run.
        FormatCase{"TextWithProgress",
                   {Format::text, false, true},
                   plain_failure + summary + "1 passed, 1 failed\n",
                   "primesplit-compare: checking ./a.out against /usr/bin/primesplit: 3 checks, "
                   "time limit 10 s\n"
                   ".F\n\n"},
        FormatCase{"Tap",
                   {Format::tap, false, false},
                   "1..3\n"
                   "ok 1 - one\n"
                   "not ok 2 - trailing-space\n"
                   "# should have rejected this input\n"
                   "#   input line 1: \"12 \" (2 digits and 1 other character, ends with a space)\n"
                   "#     expected (primesplit): \"Error: Chybny vstup!\"\n"
                   "#     yours:                 \"Prvo\"\n"
                   "#   " +
                       marker +
                       "\n"
                       "#   input saved to primesplit-compare-trailing-space.txt\n"
                       "ok 3 - crlf # SKIP " +
                       reason + "\n" + as_diagnostics(summary) + "# 1 passed, 1 failed\n",
                   ""},
        // The document is written at the end; the verdict line goes to
        // standard error, so that a redirected report still tells the user.
        FormatCase{"Junit",
                   {Format::junit, false, false},
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<testsuite name=\"primesplit-compare\" tests=\"3\" failures=\"1\" "
                   "errors=\"0\" skipped=\"1\" time=\"6.260\">\n"
                   "  <properties><property name=\"program\" value=\"./a.out\"/></properties>\n"
                   "  <testcase classname=\"primesplit-compare\" name=\"one\" time=\"0.010\"/>\n"
                   "  <testcase classname=\"primesplit-compare\" name=\"trailing-space\" "
                   "time=\"6.250\"><failure message=\"should have rejected this input\" "
                   "type=\"should_have_rejected\">input line 1: &quot;12 &quot; (2 digits and 1 "
                   "other character, ends with a space)\n"
                   "  expected (primesplit): &quot;Error: Chybny vstup!&quot;\n"
                   "  yours:                 &quot;Prvo&quot;\n" +
                       marker +
                       "\n"
                       "input saved to primesplit-compare-trailing-space.txt\n"
                       "</failure></testcase>\n"
                       "  <testcase classname=\"primesplit-compare\" name=\"crlf\" "
                       "time=\"0.000\"><skipped message=\"" +
                       reason +
                       "\"/></testcase>\n"
                       "  <system-out>" +
                       summary +
                       "1 passed, 1 failed\n"
                       "</system-out>\n"
                       "</testsuite>\n",
                   "1 passed, 1 failed\n"}),
    [](const testing::TestParamInfo<FormatCase>& row) { return std::string(row.param.name); });

// A case of a frozen set may be named anything: what would break the
// format is escaped.
struct NameCase {
  const char* name;
  Format format;
  std::string case_name;
  std::string shown;  // a piece of the report
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class CaseName : public testing::TestWithParam<NameCase> {};

TEST_P(CaseName, EscapedForTheFormat) {
  const NameCase& c = GetParam();
  ProgramResult result;
  result.records = {{c.case_name, true, failed_verdict(), {}, 0.001, 0.001}};
  const std::unique_ptr<Reporter> reporter = make_reporter({c.format, false, false});
  const primesplit::CapturedRun run = reported(*reporter, result);
  EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Names, CaseName,
    testing::Values(
        // "#" would start a TAP directive.
        NameCase{"TapHash", Format::tap, "a#b # TODO", "not ok 1 - a\\#b \\# TODO\n"},
        NameCase{"JunitMarkup", Format::junit, "<a & \"b\">",
                 "name=\"&lt;a &amp; &quot;b&quot;&gt;\""},
        // XML 1.0 cannot hold control bytes even as references, nor bytes
        // that are not UTF-8, nor U+FFFF: escaped as text. Line ends and tabs,
        // which a value would lose, as references; UTF-8 as it is.
        NameCase{"JunitControlBytes", Format::junit, "a\x01\x1b\xff\xef\xbf\xbf\xc3\xa9",
                 "name=\"a\\x01\\x1b\\xff\\xef\\xbf\\xbf\xc3\xa9\""},
        NameCase{"JunitLineEnds", Format::junit, "a\nb\tc\rd", "name=\"a&#10;b&#9;c&#13;d\""}),
    [](const testing::TestParamInfo<NameCase>& row) { return std::string(row.param.name); });

// The summary warns when a case that did not time out used more than half
// of the time limit, however much slower than primesplit it was: a plain
// correct solution is a hundred times slower, and that is fine.
struct SlowCase {
  const char* name;
  double yours;
  double reference;
  Kind kind;
  std::string warning;  // "" for none
};

void PrintTo(const SlowCase& c, std::ostream* os) { *os << c.name; }

class SlowWarning : public testing::TestWithParam<SlowCase> {};

TEST_P(SlowWarning, OnlyPastHalfTheLimit) {
  const SlowCase& c = GetParam();
  ProgramResult result;
  Verdict verdict;
  verdict.kind = c.kind;
  result.records = {{"quick", true, {}, {}, 0.001, 0.001},
                    {"slow", true, verdict, {}, c.yours, c.reference}};
  ProgramRun run{"./a.out", "primesplit", 2, 10};
  const std::vector<std::string> lines = summary_lines(run, result);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("slowest check: slow, ", 0), 0u) << lines[1];
  if (c.warning.empty())
    EXPECT_EQ(lines.size(), 2u) << lines.back();
  else
    EXPECT_EQ(lines.back(), c.warning);
}

INSTANTIATE_TEST_SUITE_P(
    Times, SlowWarning,
    testing::Values(
        SlowCase{"NearTheLimit", 9, 0.002, Kind::passed,
                 "warning: on slow your program took 9.000 s, more than half of the time limit "
                 "of 10 s (-t), with 1.000 s to spare: a slower machine may run out of time"},
        SlowCase{"JustPastHalf", 5.25, 0.002, Kind::wrong_output,
                 "warning: on slow your program took 5.250 s, more than half of the time limit "
                 "of 10 s (-t), with 4.750 s to spare: a slower machine may run out of time"},
        SlowCase{"AtHalf", 5, 0.002, Kind::passed, ""},
        SlowCase{"ThousandTimesSlowerThanPrimesplit", 2, 0.002, Kind::passed, ""},
        // A time-out has failed already: no warning on top.
        SlowCase{"TimedOut", 10.2, 0.002, Kind::timed_out, ""}),
    [](const testing::TestParamInfo<SlowCase>& row) { return std::string(row.param.name); });

// Checks the machine was too busy to grade are said apart from those not
// run after a failure, each with its own reason.
TEST(SummaryLines, TooBusyApartFromNotRun) {
  ProgramResult result;
  CaseRecord busy{"one", false, {}, {}, 0, 0};
  busy.too_busy = true;
  busy.why_not_run = too_busy_reason(0.2, 2);
  result.records = {busy, {"two", false, {}, {}, 0, 0}, {"three", false, {}, {}, 0, 0}};
  EXPECT_EQ(summary_lines({"./a.out", "primesplit", 3, 1}, result),
            (std::vector<std::string>{
                "1 check not graded: the machine was too busy: yours ran 0.2 s of CPU in 2.0 s",
                "2 checks " + reason}));
  EXPECT_EQ(tally(result).not_run, 3u);
  EXPECT_EQ(too_busy_count(result), 1u);
}

TEST(SummaryLines, NothingRunNoTiming) {
  ProgramResult result;
  result.records = {{"one", false, {}, {}, 0, 0}, {"two", false, {}, {}, 0, 0}};
  EXPECT_EQ(summary_lines({"./a.out", "primesplit", 2, 10}, result),
            std::vector<std::string>{"2 checks " + reason});
}

TEST(KindIdentifier, Stable) {
  const std::vector<std::pair<Kind, std::string>> identifiers = {
      {Kind::passed, "passed"},
      {Kind::wrong_output, "wrong_output"},
      {Kind::should_have_rejected, "should_have_rejected"},
      {Kind::rejected_valid_input, "rejected_valid_input"},
      {Kind::wrong_exit_status, "wrong_exit_status"},
      {Kind::crashed, "crashed"},
      {Kind::address_sanitizer, "address_sanitizer"},
      {Kind::timed_out, "timed_out"},
      {Kind::printed_too_much, "printed_too_much"},
      {Kind::memory_limit, "memory_limit"},
      {Kind::crlf_output, "crlf_output"},
      {Kind::wrong_error_message, "wrong_error_message"},
      {Kind::task_limit, "task_limit"},
  };
  for (const auto& [kind, identifier] : identifiers) EXPECT_EQ(kind_identifier(kind), identifier);
}

}  // namespace
