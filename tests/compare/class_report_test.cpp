// The pieces of a class run's reports: a program's results sent from a
// worker to the parent, the JSON document and the line per program.
#include <gtest/gtest.h>

#include <string>

#include "cli/worker_wire.h"
#include "in_process.h"
#include "report/reporter.h"

namespace {

// The counter is an int because a char could never reach 256 and the loop would not end. The
// string includes NUL, newline and quote bytes, so a decoder that stops at a terminator or
// separator inside a text would lose part of it.
std::string every_byte() {
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  return bytes;
}

// One record for each state: passed (the default verdict), failed with details and notes, and not
// run. The text report test counts the same three records, so a change here changes its expected
// line for ./a and the totals.
ProgramResult sample_result() {
  ProgramResult result;
  result.yours_cpu_seconds = 0.1 + 0.2;  // not exact in decimal: must come back bit for bit
  result.yours_peak_kib = 5021;
  CaseRecord passed;
  passed.name = "one";
  passed.yours_seconds = 1.0 / 3;
  passed.reference_seconds = 0.001;
  passed.yours_peak_kib = 4000;
  CaseRecord failed;
  failed.name = "trailing-space";
  failed.verdict = {
      Kind::should_have_rejected,
      "should have rejected this input",
      {{"rule: " + every_byte(), Tone::plain}, {"12:34", Tone::yours}, {"", Tone::marker}}};
  // The empty note checks that a list keeps an empty element at its end.
  failed.notes = {"input: set/020-trailing-space/input (no copy saved)", ""};
  CaseRecord not_run;
  not_run.name = "crlf";
  not_run.run = false;
  not_run.why_not_run = timeouts_reason(3);
  result.records = {passed, failed, not_run};
  return result;
}

void expect_same(const ProgramResult& a, const ProgramResult& b) {
  EXPECT_EQ(a.error, b.error);
  EXPECT_EQ(a.yours_cpu_seconds, b.yours_cpu_seconds);
  EXPECT_EQ(a.yours_peak_kib, b.yours_peak_kib);
  ASSERT_EQ(a.records.size(), b.records.size());
  for (std::size_t i = 0; i < a.records.size(); ++i) {
    const CaseRecord &x = a.records[i], &y = b.records[i];
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.run, y.run);
    EXPECT_EQ(x.too_busy, y.too_busy);
    EXPECT_EQ(x.why_not_run, y.why_not_run);
    EXPECT_EQ(x.verdict.kind, y.verdict.kind);
    EXPECT_EQ(x.verdict.words, y.verdict.words);
    ASSERT_EQ(x.verdict.details.size(), y.verdict.details.size());
    for (std::size_t d = 0; d < x.verdict.details.size(); ++d) {
      EXPECT_EQ(x.verdict.details[d].text, y.verdict.details[d].text);
      EXPECT_EQ(x.verdict.details[d].tone, y.verdict.details[d].tone);
    }
    EXPECT_EQ(x.notes, y.notes);
    EXPECT_EQ(x.yours_seconds, y.yours_seconds);
    EXPECT_EQ(x.reference_seconds, y.reference_seconds);
    EXPECT_EQ(x.yours_peak_kib, y.yours_peak_kib);
  }
}

TEST(ResultWire, EveryFieldComesBackAsItWas) {
  ProgramResult result = sample_result();
  CaseRecord too_busy;
  too_busy.name = "busy";
  too_busy.run = false;
  too_busy.too_busy = true;
  too_busy.why_not_run = too_busy_reason(0.25, 2);
  result.records.push_back(too_busy);
  ProgramResult decoded;
  ASSERT_TRUE(decode_result(encode_result(result), decoded));
  expect_same(result, decoded);
  ProgramResult not_graded;
  not_graded.error = "cannot run ./a.out: Permission denied";
  ProgramResult decoded_error;
  ASSERT_TRUE(decode_result(encode_result(not_graded), decoded_error));
  expect_same(not_graded, decoded_error);
}

// A worker that died half-way through its write must not be read as a
// result, however far it got; nor may bytes follow a whole one.
TEST(ResultWire, RefusesAnyCutOrExtendedEncoding) {
  // The bound leaves the whole encoding out: with n bytes, the cuts tried are 0 to n - 1, the
  // empty string included.
  std::string bytes = encode_result(sample_result());
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    ProgramResult decoded;
    EXPECT_FALSE(decode_result(bytes.substr(0, length), decoded)) << "cut at " << length;
  }
  ProgramResult decoded;
  EXPECT_FALSE(decode_result(bytes + "0:", decoded));
}

// The reporter's output for one program's result.
std::string reported(std::unique_ptr<Reporter> reporter, const ProgramRun& run,
                     const ProgramResult& result) {
  // The calls follow a run's order: start, program_begin, each case with its number counted from
  // 1, program_end, end. The reporter is destroyed after the capture ends, so nothing its
  // destructor did would be in the text.
  return primesplit::run_captured([&] {
           reporter->start();
           reporter->program_begin(run);
           for (std::size_t i = 0; i < result.records.size(); ++i)
             reporter->case_graded(result.records[i], i + 1);
           reporter->program_end(run, result);
           reporter->end();
           return 0;
         })
      .out;
}

// The record keeps its defaults, which the reporters must show as a check that ran and passed.
ProgramResult one_case_named(const std::string& name) {
  ProgramResult result;
  CaseRecord record;
  record.name = name;
  result.records.push_back(record);
  return result;
}

// Names and paths hold any bytes; the document must stay valid JSON,
// which has no place for bytes that are not UTF-8.
TEST(JsonReport, EscapesWhatJsonCannotHoldAndKeepsUtf8) {
  const struct {
    std::string name;
    std::string json;
  } cases[] = {
      {"plain-name", "\"plain-name\""},
      {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
      {"new\nline\ttab\r\x01\x7f", "\"new\\nline\\u0009tab\\u000d\\u0001\\u007f\""},
      {"\xc4\x8d\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc4\x8d\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"\xff", "\"\\ufffd\""},
      {"\xc0\x80", "\"\\ufffd\\ufffd\""},             // an overlong NUL
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a UTF-16 surrogate
      {"cut \xe2\x82", "\"cut \\ufffd\\ufffd\""},
  };
  for (const auto& one : cases) {
    std::string out = reported(make_json_reporter(), {"p", "", 1, 1}, one_case_named(one.name));
    // The text searched for runs from the key to the status, so the closing quote is matched too
    // and nothing extra can follow the name.
    EXPECT_NE(out.find("{\"name\": " + one.json + ", \"status\": \"pass\""), std::string::npos)
        << testing::PrintToString(one.name) << "\n"
        << out;
  }
}

// The reporter gets no case_graded calls here: the lines must come from program_end alone.
TEST(ClassTextReport, OneLinePerProgramThenTheTotal) {
  ProgramResult sample = sample_result();
  ProgramResult not_graded;
  not_graded.error = "cannot run ./b: not an executable file";
  CaseRecord skipped;
  skipped.name = "one";
  skipped.run = false;
  // ./b shows only its error, yet its record counts in the total: one check not run from ./a and
  // one from ./b make 2. The 2 passed are one each from ./a and ./c.
  not_graded.records = {skipped};
  std::string out = primesplit::run_captured([&] {
                      std::unique_ptr<Reporter> reporter = make_class_text_reporter();
                      reporter->start();
                      reporter->program_end({"./a", "", 3, 1}, sample);
                      reporter->program_end({"./b", "", 1, 1}, not_graded);
                      reporter->program_end({"./c", "", 1, 1}, one_case_named("one"));
                      reporter->end();
                      return 0;
                    }).out;
  EXPECT_EQ(out,
            "./a: 1 passed, 1 failed, 1 not run (first failure: trailing-space, should have "
            "rejected this input)\n"
            "./b: not graded: cannot run ./b: not an executable file\n"
            "./c: 1 passed, 0 failed\n"
            "2 checks not run\n"
            "2 passed, 1 failed\n");
}

}  // namespace
