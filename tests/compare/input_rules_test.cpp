// The input rules against the table that web/page.js's copy of them is held
// to as well (tests/input_rule_cases.txt): the first line an input breaks
// and the rule's words.
#include "grade/input_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct RuleRow {
  std::string input;
  std::size_t line = 0;
  std::string rule;
};

int hex_value(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

std::string unescaped(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      bytes += text[i];
      continue;
    }
    char c = text[++i];
    if (c == 'x' && i + 2 < text.size()) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
      continue;
    }
    const std::string from = "ntrvf0\\", to("\n\t\r\v\f\0\\", 7);
    std::size_t at = from.find(c);
    bytes += at == std::string::npos ? c : to[at];
  }
  return bytes;
}

std::vector<RuleRow> rule_rows() {
  std::vector<RuleRow> rows;
  FILE* file = std::fopen(INPUT_RULE_CASES, "r");
  if (!file) return rows;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, file)) {
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::size_t first = line.find('\t'), second = line.find('\t', first + 1);
    if (second == std::string::npos) continue;
    rows.push_back({unescaped(line.substr(0, first)),
                    std::stoul(line.substr(first + 1, second - first - 1)),
                    line.substr(second + 1)});
  }
  std::fclose(file);
  return rows;
}

TEST(InputRules, FirstRuleBrokenAsTheSharedTableSays) {
  std::vector<RuleRow> rows = rule_rows();
  ASSERT_GE(rows.size(), 10u) << "cannot read the cases in " << INPUT_RULE_CASES;
  for (const RuleRow& row : rows) {
    RuleBreak broken = first_rule_break(row.input);
    EXPECT_EQ(broken.line, row.line) << "input " << testing::PrintToString(row.input);
    EXPECT_EQ(broken.rule, row.rule) << "input " << testing::PrintToString(row.input);
  }
}

// A number line and a line of zeros, as the shrinker singles them out.
TEST(InputRules, NumberAndZeroLines) {
  const std::string hundred(100, '7');
  EXPECT_TRUE(is_number_line({hundred, true}));
  EXPECT_FALSE(is_number_line({hundred + "7", true}));
  EXPECT_FALSE(is_number_line({"12", false}));
  EXPECT_FALSE(is_number_line({"", true}));
  EXPECT_TRUE(is_zero_line({"000", true}));
  EXPECT_FALSE(is_zero_line({"000", false}));
  EXPECT_FALSE(is_zero_line({std::string(101, '0'), true}));
  EXPECT_FALSE(is_zero_line({"010", true}));
}

TEST(InputRules, SplitLinesMarksALastLineWithoutNewline) {
  std::vector<InputLine> lines = split_lines("12\n\n7");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "12");
  EXPECT_EQ(lines[1].text, "");
  EXPECT_TRUE(lines[1].newline);
  EXPECT_EQ(lines[2].text, "7");
  EXPECT_FALSE(lines[2].newline);
  EXPECT_TRUE(split_lines("").empty());
}

}  // namespace
