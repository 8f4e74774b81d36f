#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/gradebook_csv.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

const std::string header = std::string(gradebook_header) + "\r\n";

TEST(CsvField, QuotedOnlyWhenItMustBe) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
      {"./a.out", "./a.out"},
      {"", ""},
      {"with space", "with space"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
  };
  for (const auto& one : cases) EXPECT_EQ(csv_field(one.text), one.field) << one.text;
}

TEST(ParseCsv, ReadsWhatTheWriterWrites) {
  const std::vector<std::string> fields = {"plain",        "",   "a,b", "say \"hi\"",
                                           "two\r\nlines", "\"", ","};
  std::string line;
  for (const std::string& field : fields) {
    if (!line.empty()) line += ',';
    line += csv_field(field);
  }
  for (const char* end : {"\r\n", "\n"}) {
    for (const char* last : {end, ""}) {
      OrError<Records> records = parse_csv(line + end + "x,y" + last);
      ASSERT_TRUE(records) << records.error().message;
      EXPECT_EQ(*records, (Records{fields, {"x", "y"}}))
          << "line end " << testing::PrintToString(end) << ", last "
          << testing::PrintToString(last);
    }
  }
}

TEST(ParseCsv, RefusesBrokenQuotesNamingTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"a,b\r\n\"open,c\r\n", "line 2: a quoted field is not closed"},
      {"\"a\"b,c\r\n", "line 1: text after a closing quote"},
      {"\"two\nlines\"x\r\n", "line 2: text after a closing quote"},
  };
  for (const auto& one : cases) {
    OrError<Records> records = parse_csv(one.text);
    EXPECT_FALSE(records) << one.text;
    EXPECT_EQ(records.error().message, one.error) << one.text;
  }
}

TEST(Gradebook, OneRecordPerProgramWithFixedDecimals) {
  GradebookRow failing{"./students/ann, b/a.out", 53,      2,   0, "trailing-space",
                       "should_have_rejected",    1.23456, 4.94};
  GradebookRow passing{"./bob", 55, 0, 0, "", "", 0.5, 3};
  EXPECT_EQ(
      gradebook_csv({failing, passing}),
      header +
          "\"./students/ann, b/a.out\",53,2,0,trailing-space,should_have_rejected,1.235,4.9\r\n"
          "./bob,55,0,0,,,0.500,3.0\r\n");
  EXPECT_EQ(gradebook_csv({}), header);
}

// A spreadsheet reads a field that starts with one of these as a formula,
// or drops its ': a text field gets one ' in front; numbers never do.
TEST(Gradebook, NoTextFieldIsAFormula) {
  for (std::string start : {"=", "+", "-", "@", "\t", "\r", "'"}) {
    GradebookRow row{start + "x/a.out", 0, 1, 0, start + "check", start + "kind", 0.5, 1};
    OrError<Records> records = parse_csv(gradebook_csv({row}));
    ASSERT_TRUE(records) << records.error().message;
    EXPECT_EQ(records->at(1), (std::vector<std::string>{
                                  "'" + row.program, "0", "1", "0", "'" + row.first_failed_case,
                                  "'" + row.first_failure_kind, "0.500", "1.0"}))
        << testing::PrintToString(start);
  }
  for (const char* inert : {"x=1/a.out", " =x", "./a.out"})
    EXPECT_EQ(gradebook_csv({{inert, 1, 0, 0, "", "", 0, 0}}),
              header + csv_field(inert) + ",1,0,0,,,0.000,0.0\r\n");
}

// Merging takes exactly the one ' off again: it sorts and matches programs
// by their names, and writes each row as the gradebook did.
TEST(MergeGradebooks, TakesTheQuoteOffExactlyOnce) {
  GradebookRow formula{"=a/a.out", 1, 0, 0, "", "", 0.1, 1};
  GradebookRow quoted{"'b/a.out", 1, 0, 0, "", "", 0.1, 1};
  GradebookRow bracket{"(c/a.out", 1, 0, 0, "", "", 0.1, 1};
  OrError<std::string> merged =
      merge_gradebooks({{"one.csv", gradebook_csv({formula, bracket, quoted})}});
  ASSERT_TRUE(merged) << merged.error().message;
  // By name '(' comes before '=', though "'=" comes before "(".
  EXPECT_EQ(*merged, gradebook_csv({quoted, bracket, formula}));
  const std::string twice = gradebook_csv({formula});
  OrError<std::string> refused = merge_gradebooks({{"one.csv", twice}, {"two.csv", twice}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("the program =a/a.out is in both"), std::string::npos)
      << refused.error().message;
}

GradebookFile shard(const std::string& name, const std::vector<GradebookRow>& rows) {
  return {name, gradebook_csv(rows)};
}

TEST(MergeGradebooks, RowsOfEveryShardSortedByProgram) {
  GradebookRow c{"c/a.out", 1, 2, 3, "one", "wrong_output", 0.25, 1.5};
  GradebookRow a{"a,1/a.out", 6, 0, 0, "", "", 0.125, 2};
  GradebookRow b{"b/a.out", 0, 1, 5, "crlf", "timed_out", 3, 4};
  OrError<std::string> merged =
      merge_gradebooks({shard("one.csv", {c, a}), shard("two.csv", {}), shard("three.csv", {b})});
  ASSERT_TRUE(merged) << merged.error().message;
  EXPECT_EQ(*merged, gradebook_csv({a, b, c}));
}

TEST(MergeGradebooks, TakesHandEditedLineEndsAndBlankLines) {
  std::string edited = std::string(gradebook_header) + "\nz,1,0,0,,,0.100,1.0\n\n";
  OrError<std::string> merged = merge_gradebooks({{"edited.csv", edited}});
  ASSERT_TRUE(merged) << merged.error().message;
  EXPECT_EQ(*merged, header + "z,1,0,0,,,0.100,1.0\r\n");
}

TEST(MergeGradebooks, RefusesWhatIsNotAGradebookOrCountsAProgramTwice) {
  GradebookRow row{"a/a.out", 1, 0, 0, "", "", 0.1, 1};
  const std::string good = gradebook_csv({row});
  const struct {
    std::vector<GradebookFile> inputs;
    const char* error;
  } cases[] = {
      {{{"empty.csv", ""}}, "empty.csv is not a gradebook: its first line is not program,"},
      {{{"other.csv", "name,grade\r\nann,1\r\n"}}, "other.csv is not a gradebook"},
      {{{"short.csv", header + "a/a.out,1,0\r\n"}}, "short.csv, record 2: not a gradebook row"},
      {{{"words.csv", header + "a/a.out,one,0,0,,,0.1,1.0\r\n"}},
       "words.csv, record 2: not a gradebook row"},
      {{{"quote.csv", header + "\"a/a.out,1,0,0,,,0.1,1.0\r\n"}},
       "quote.csv: line 2: a quoted field is not closed"},
      {{{"one.csv", good}, {"two.csv", good}},
       "the program a/a.out is in both one.csv and two.csv"},
  };
  for (const auto& one : cases) {
    OrError<std::string> merged = merge_gradebooks(one.inputs);
    EXPECT_FALSE(merged) << one.error;
    EXPECT_NE(merged.error().message.find(one.error), std::string::npos) << merged.error().message;
  }
}

}  // namespace
