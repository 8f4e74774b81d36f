// The rules of an input line as primesplit reads them, written once: a
// number is 1 to digit_capacity digits and a newline, and the first number
// of zeros alone ends the input. The explanations word them, the shrinker
// keeps the lines they single out, and the cases edit lines cut the same
// way. web/page.js holds a copy (lineRuleBreak, firstRuleBreak) that
// tests/input_rule_cases.txt pins to the same cases as this one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A line of an input without its newline, and whether it had one (only
// the last line may not).
struct InputLine {
  std::string text;
  bool newline = true;
};

// The lines of text; an empty text has none.
std::vector<InputLine> split_lines(std::string_view text);

// The first rule a line breaks, in the order they are told.
enum class LineRule { kept, empty, not_a_digit, too_long, no_newline };

struct LineCheck {
  LineRule rule = LineRule::kept;
  std::size_t column = 0;  // not_a_digit: where, from 0
};

LineCheck check_line(const InputLine& line);

// A line primesplit reads as a number.
bool is_number_line(const InputLine& line);

// A number of zeros alone: primesplit stops reading there.
bool is_zero_line(const InputLine& line);

// The first line of an input that breaks a rule, in words.
struct RuleBreak {
  std::size_t line = 0;  // 0: the input keeps every rule
  std::string text;
  std::string rule;
  std::string kind;           // the rule alone, without line numbers: "character a space"
  std::size_t zero_line = 0;  // when every rule is kept: the line of zeros that ends the input
};

RuleBreak first_rule_break(std::string_view input);

// A byte in words: "a space", "the letter 'a'", "the byte \xe9".
std::string describe_byte(unsigned char c);
