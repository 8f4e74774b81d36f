#include "cases.h"

#include <cstddef>

std::vector<Case> fixed_cases() {
  const std::string hundred_zeros(100, '0');
  const std::string ten_pow_99 = "1" + std::string(99, '0');
  const std::string hundred_one_digits = "1" + std::string(100, '0');
  // 2^332, the largest power of two with 100 digits.
  const std::string two_pow_332 =
      "8749002899132047697490008908470485461412677723572849745703082425639811996797503692894052708"
      "092215296";
  std::string large_cofactor;
  for (int i = 0; i < 10; ++i) large_cofactor += "1234567890";
  return {
      {"one", "1\n0\n"},
      {"leading-zeros-01", "01\n0\n"},
      {"leading-zeros-0001", "0001\n0\n"},
      {"leading-zeros-007", "007\n0\n"},
      {"prime-above-million", "1000003\n0\n"},
      {"prime-above-million-after-factors", "2000006\n0\n"},
      {"square-of-999983", "999966000289\n0\n"},
      {"power-of-two-100-digits", two_pow_332 + "\n0\n"},
      {"100-digits-large-cofactor", large_cofactor + "\n0\n"},
      {"100-digits", ten_pow_99 + "\n0\n"},
      {"101-digits", hundred_one_digits + "\n0\n"},
      {"terminator-0", "12\n0\n"},
      {"terminator-00", "12\n00\n"},
      {"terminator-100-zeros", "12\n" + hundred_zeros + "\n"},
      {"empty-line", "12\n\n0\n"},
      {"empty-input", ""},
      {"missing-final-zero", "12\n"},
      {"zero-without-newline", "12\n0"},
      {"crlf", "12\r\n0\r\n"},
      {"trailing-space", "12 \n0\n"},
      {"leading-space", " 12\n0\n"},
      {"sign-plus", "+12\n0\n"},
      {"sign-minus", "-12\n0\n"},
      {"nul-byte", std::string("12\0\n0\n", 6)},
      {"text-after-zero", "12\n0\nnot a number\n"},
  };
}

namespace {

std::vector<std::string> split_lines(const std::string& text, bool& final_newline) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  final_newline = !text.empty() && text.back() == '\n';
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines, bool final_newline) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (i + 1 < lines.size() || final_newline) text += '\n';
  }
  return text;
}

// The line's own characters repeated to exactly digits characters.
std::string lengthened(const std::string& line, std::size_t digits) {
  std::string seed = line.empty() ? "7" : line, result;
  while (result.size() < digits) result += seed;
  return result.substr(0, digits);
}

// The instance with edit done to its lines; an empty one stays as it is.
template <typename Edit>
std::string edited(const std::string& instance, Edit edit) {
  bool final_newline = true;
  std::vector<std::string> lines = split_lines(instance, final_newline);
  if (lines.empty()) return instance;
  edit(lines);
  return join_lines(lines, final_newline);
}

// The CRLF ending and the long lines replace the last number, so that the
// reports before it count too; the stray letter goes into the first.
std::string& last_number(std::vector<std::string>& lines) {
  return lines[lines.size() >= 2 ? lines.size() - 2 : 0];
}

std::string without_final_zero(const std::string& instance) {
  return edited(instance, [](std::vector<std::string>& lines) { lines.pop_back(); });
}

std::string with_stray_letter(const std::string& instance) {
  return edited(instance, [](std::vector<std::string>& lines) {
    lines[0].insert(lines[0].size() / 2, 1, 'a');
  });
}

std::string with_crlf(const std::string& instance) {
  return edited(instance, [](std::vector<std::string>& lines) { last_number(lines) += '\r'; });
}

std::string with_101_digits(const std::string& instance) {
  return edited(instance, [](std::vector<std::string>& lines) {
    last_number(lines) = lengthened(last_number(lines), 101);
  });
}

std::string with_100_digits(const std::string& instance) {
  return edited(instance, [](std::vector<std::string>& lines) {
    last_number(lines) = lengthened(last_number(lines), 100);
  });
}

}  // namespace

const std::vector<InputClass>& input_classes() {
  static const std::vector<InputClass> classes = {
      {"no-final-zero", without_final_zero, "final 0 line missing"},
      {"stray-letter", with_stray_letter, "a stray letter"},
      {"crlf", with_crlf, "CRLF"},
      {"101-digits", with_101_digits, "101 digits"},
      {"100-digits", with_100_digits, "100 digits"},
  };
  return classes;
}

std::vector<std::string> derived_names(const std::string& base) {
  std::vector<std::string> names = {base};
  for (const InputClass& input_class : input_classes())
    names.push_back(base + "-" + input_class.name);
  return names;
}

std::vector<Case> derived_cases(const std::string& base, const std::string& instance) {
  std::vector<Case> cases = {{base, instance}};
  for (const InputClass& input_class : input_classes())
    cases.push_back({base + "-" + input_class.name, input_class.make(instance)});
  return cases;
}
