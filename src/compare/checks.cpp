/*
 * Builds named inputs in two ways: a fixed table of edge cases, and variants made from one given
 * instance. For the variants, derived_checks counts through the entries of derivations and pairs
 * the name from derived_name with the text from derive, which splits the instance into lines,
 * edits one or drops the last, and joins them again. Index 0 stands for the unchanged instance in
 * both functions. Nothing is kept between calls, so equal arguments give equal checks.
 */
#include "checks.h"

#include <cstddef>

std::vector<Check> fixed_checks() {
  const std::string hundred_zeros(100, '0');
  const std::string ten_pow_99 = "1" + std::string(99, '0');
  // A 1 and 100 zeros make 101 digits, one more than the longest number in the entries beside it.
  const std::string hundred_one_digits = "1" + std::string(100, '0');
  // 2^332, the largest power of two with 100 digits.
  const std::string two_pow_332 =
      "8749002899132047697490008908470485461412677723572849745703082425639811996797503692894052708"
      "092215296";
  std::string large_cofactor;
  for (int i = 0; i < 10; ++i) large_cofactor += "1234567890";
  // The entry with a NUL byte states its length, 6, because a string built from the bare literal
  // would stop after "12".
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

// With base "random-3" the entry "crlf" gives "random-3-crlf". d must be a valid index into
// derivations.
std::string derived_name(const std::string& base, int d) {
  return d == 0 ? base : base + "-" + derivations[d];
}

namespace {

std::vector<std::string> split_lines(const std::string& text, bool& final_newline) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline still counts as a line.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // Remembered so that join_lines can restore the ending: "12\n0" gives the lines "12" and "0" and
  // false.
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
  // Cuts the overshoot: three digits need 34 copies, or 102 characters, to reach 100. A line that
  // is already longer is shortened.
  return result.substr(0, digits);
}

// The stray letter goes into the first number; the CRLF ending and the long
// lines replace the last number, so that the reports before it count too.
std::string derive(const std::string& instance, int d) {
  bool final_newline = true;
  std::vector<std::string> lines = split_lines(instance, final_newline);
  if (d == 0 || lines.empty()) return instance;
  // The last line is taken to be the closing 0, so the number before it is meant; a single line
  // stands for itself.
  std::size_t last_number = lines.size() >= 2 ? lines.size() - 2 : 0;
  std::string what = derivations[d];
  if (what == "no-final-zero") lines.pop_back();
  // Half the length rounds down, so "12345" becomes "12a345".
  if (what == "stray-letter") lines[0].insert(lines[0].size() / 2, 1, 'a');
  if (what == "crlf") lines[last_number] += '\r';
  if (what == "101-digits") lines[last_number] = lengthened(lines[last_number], 101);
  if (what == "100-digits") lines[last_number] = lengthened(lines[last_number], 100);
  return join_lines(lines, final_newline);
}

}  // namespace

std::vector<Check> derived_checks(const std::string& base, const std::string& instance) {
  std::vector<Check> checks;
  for (int d = 0; d < derivation_count; ++d)
    checks.push_back({derived_name(base, d), derive(instance, d)});
  return checks;
}
