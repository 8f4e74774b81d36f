#include "grade/input_rules.h"

#include "../../digits.h"
#include "grade/wording.h"

namespace {

constexpr std::size_t digit_limit = static_cast<std::size_t>(primesplit::digit_capacity);

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The words of the rule a line breaks, which check does not keep.
RuleBreak worded(std::size_t number, const InputLine& line, LineCheck check) {
  RuleBreak broken{number, line.text, "", "", 0};
  switch (check.rule) {
    case LineRule::kept:
      return {};
    case LineRule::empty:
      broken.rule = "each line must hold a number; this line is empty";
      broken.kind = "empty line";
      break;
    case LineRule::not_a_digit: {
      std::string byte = describe_byte(static_cast<unsigned char>(line.text[check.column]));
      broken.rule = "a line may hold only the digits 0 to 9; column " +
                    std::to_string(check.column + 1) + " is " + byte;
      broken.kind = "character " + byte;
      break;
    }
    case LineRule::too_long:
      broken.rule = "a number has at most " + std::to_string(digit_limit) +
                    " digits; this one has " + std::to_string(line.text.size());
      broken.kind = "too long";
      break;
    case LineRule::no_newline:
      broken.rule = "every line must end with a newline, the line of zeros too; this one does not";
      broken.kind = "no newline";
      break;
  }
  return broken;
}

}  // namespace

std::vector<InputLine> split_lines(std::string_view text) {
  std::vector<InputLine> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back({std::string(text.substr(start)), false});
      break;
    }
    lines.push_back({std::string(text.substr(start, end - start)), true});
    start = end + 1;
  }
  return lines;
}

LineCheck check_line(const InputLine& line) {
  if (line.text.empty()) return {LineRule::empty};
  for (std::size_t i = 0; i < line.text.size(); ++i)
    if (!is_digit(line.text[i])) return {LineRule::not_a_digit, i};
  if (line.text.size() > digit_limit) return {LineRule::too_long};
  if (!line.newline) return {LineRule::no_newline};
  return {};
}

bool is_number_line(const InputLine& line) { return check_line(line).rule == LineRule::kept; }

bool is_zero_line(const InputLine& line) {
  return is_number_line(line) && line.text.find_first_not_of('0') == std::string::npos;
}

RuleBreak first_rule_break(std::string_view input) {
  std::vector<InputLine> lines = split_lines(input);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (LineCheck check = check_line(lines[i]); check.rule != LineRule::kept)
      return worded(i + 1, lines[i], check);
    if (is_zero_line(lines[i])) {
      RuleBreak kept;
      kept.zero_line = i + 1;
      return kept;
    }
  }
  if (lines.empty())
    return {1, "", "the input is empty: it must end with a line of zeros (0)", "empty input", 0};
  return {lines.size(), "",
          "the input ends after line " + std::to_string(lines.size()) +
              " without a line of zeros (0) to close it",
          "no line of zeros", 0};
}

std::string describe_byte(unsigned char c) {
  if (c == ' ') return "a space";
  if (c == '\r') return "a carriage return (\\r): a Windows line ending";
  if (c == '\t') return "a tab (\\t)";
  if (c == '\0') return "a NUL byte (\\0)";
  if (c == '+' || c == '-') return std::string("the sign '") + static_cast<char>(c) + "'";
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
    return std::string("the letter '") + static_cast<char>(c) + "'";
  if (c > 0x20 && c < 0x7f) return std::string("the character '") + static_cast<char>(c) + "'";
  return "the byte " + escaped(std::string(1, static_cast<char>(c)));
}
