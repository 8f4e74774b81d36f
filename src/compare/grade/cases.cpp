#include "grade/cases.h"

#include <cstddef>
#include <cstdint>

#include "../../digits.h"
#include "grade/built_numbers.h"
#include "grade/input_rules.h"

namespace {

constexpr std::size_t digit_limit = static_cast<std::size_t>(primesplit::digit_capacity);

// The numbers one a line, closed by a line of zeros.
std::string input_of(const std::vector<std::string>& numbers) {
  std::string input;
  for (const std::string& number : numbers) input += number + "\n";
  return input + "0\n";
}

// Whitespace other than a space, at the places where a space is tried.
std::vector<Case> whitespace_cases() {
  struct Space {
    const char* name;
    char byte;
  };
  const Space spaces[] = {{"tab", '\t'}, {"vertical-tab", '\v'}, {"form-feed", '\f'}};
  std::vector<Case> cases;
  for (const Space& space : spaces) {
    const std::string byte(1, space.byte);
    cases.push_back({std::string("trailing-") + space.name, "12" + byte + "\n0\n"});
    cases.push_back({std::string("leading-") + space.name, byte + "12\n0\n"});
  }
  return cases;
}

// Where programs that keep numbers in machine words overflow.
std::vector<Case> word_limit_cases() {
  std::vector<Case> cases;
  for (int bits : {31, 32, 63, 64})
    cases.push_back(
        {"around-2-to-" + std::to_string(bits), input_of(around_power_of_two(bits, 7))});
  std::string two_to_64 = power(2, 64);
  cases.push_back({"20-digits-above-2-to-64",
                   input_of({plus(two_to_64, 13), times(two_to_64, 5), "99999999999999999999"})});
  return cases;
}

// Many distinct prime factors, and many repeated ones.
std::vector<Case> many_factor_cases() {
  int count = 0;
  std::string most_distinct = consecutive_primes_product(2, 100, count);
  std::string above_1000 = consecutive_primes_product(1000, 100, count);
  std::string above_900000 = consecutive_primes_product(900000, 100, count);
  std::vector<std::uint32_t> tenth_powers;
  for (std::uint32_t prime : {2u, 3u, 5u, 7u, 11u, 13u, 17u, 19u, 23u, 29u})
    tenth_powers.insert(tenth_powers.end(), 10, prime);
  return {
      {"first-25-primes", input_of({first_primes_product(25)})},
      {"most-distinct-primes-100-digits", input_of({most_distinct})},
      {"distinct-primes-above-1000", input_of({above_1000})},
      {"distinct-primes-above-900000", input_of({above_900000})},
      {"power-of-three-100-digits", input_of({power(3, 209)})},
      {"ten-primes-to-the-10th", input_of({product(tenth_powers)})},
      {"999983-to-the-16", input_of({power(999983, 16)})},
  };
}

}  // namespace

std::vector<Case> fixed_cases() {
  const std::string hundred_zeros(100, '0');
  const std::string ten_pow_99 = std::string("1").append(99, '0');
  const std::string hundred_one_digits = std::string("1").append(100, '0');
  // 2^332, the largest power of two with 100 digits.
  const std::string two_pow_332 =
      "8749002899132047697490008908470485461412677723572849745703082425639811996797503692894052708"
      "092215296";
  std::string large_cofactor;
  for (int i = 0; i < 10; ++i) large_cofactor += "1234567890";
  std::vector<Case> cases = {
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
  for (std::vector<Case> more : {whitespace_cases(),
                                 {{"101-zeros", "12\n" + std::string(101, '0') + "\n0\n"},
                                  {"150-zeros", "12\n" + std::string(150, '0') + "\n0\n"}},
                                 word_limit_cases(),
                                 many_factor_cases()})
    cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

namespace {

// The texts of the lines, and whether the last one ends with a newline.
std::vector<std::string> line_texts(const std::string& text, bool& final_newline) {
  std::vector<std::string> lines;
  for (InputLine& line : split_lines(text)) lines.push_back(std::move(line.text));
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
  std::vector<std::string> lines = line_texts(instance, final_newline);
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
    last_number(lines) = lengthened(last_number(lines), digit_limit + 1);
  });
}

std::string with_100_digits(const std::string& instance) {
  return edited(instance, [](std::vector<std::string>& lines) {
    last_number(lines) = lengthened(last_number(lines), digit_limit);
  });
}

// A seed that the instance decides (FNV-1a), so that a round's built input
// comes back with the same instance.
std::uint64_t seed_of(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

// Beside the generated instance, whose numbers are almost all 12 to 26
// digits long: smooth numbers of any length up to 100 digits, one with a
// prime factor above 10^6 and one near 2^64. Eight smooth ones keep a
// default run of a plain solution within about twice its time without them.
constexpr int built_smooth_numbers = 8;

std::string built_numbers(const std::string& instance) {
  Random random(seed_of(instance));
  std::vector<std::string> numbers;
  for (int i = 0; i < built_smooth_numbers; ++i)
    numbers.push_back(random_smooth(random, random_between(random, 12, 100)));
  numbers.push_back(random_with_prime_above_million(random, random_between(random, 12, 100)));
  numbers.push_back(random_near_two_to_64(random));
  return input_of(numbers);
}

}  // namespace

const std::vector<InputClass>& input_classes() {
  static const std::vector<InputClass> classes = {
      {"no-final-zero", without_final_zero, "final 0 line missing"},
      {"stray-letter", with_stray_letter, "a stray letter"},
      {"crlf", with_crlf, "CRLF"},
      {"101-digits", with_101_digits, "101 digits"},
      {"100-digits", with_100_digits, "100 digits"},
      {"built", built_numbers,
       "and built numbers in place of the instance's: smooth ones of 12 to 100 digits, one with "
       "a prime factor above 10^6 and one near 2^64"},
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
