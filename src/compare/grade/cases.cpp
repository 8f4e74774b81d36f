#include "grade/cases.h"

#include <cstddef>
#include <cstdint>

#include "../../digits.h"
#include "grade/built_numbers.h"
#include "grade/drawn_input.h"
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

// Where a program's integers change width or sign, beyond the word limits:
// 16 bits, the 53 bits of a double's mantissa, 128 bits, signed and not;
// one check, since the shrinker finds the number that fails.
std::vector<Case> more_width_cases() {
  std::vector<std::string> numbers;
  for (int bits : {15, 16, 53})
    for (const std::string& number : around_power_of_two(bits, 7)) numbers.push_back(number);
  for (int bits : {127, 128}) {
    std::string two_pow = power(2, bits);
    for (const std::string& number : {minus(two_pow, 1), two_pow, plus(two_pow, 1)})
      numbers.push_back(number);
  }
  std::vector<Case> cases = {{"around-2-to-16-53-and-128", input_of(numbers)}};
  // Small factors times the primes next to a limit: what is left of the
  // number after them is around the limit.
  std::vector<std::string> cofactors;
  struct Near {
    int bits;
    std::uint32_t below, above;  // 2^bits - below and 2^bits + above are prime
  };
  for (Near near :
       {Near{31, 1, 11}, Near{32, 5, 15}, Near{53, 111, 5}, Near{63, 25, 29}, Near{64, 59, 13}}) {
    std::string two_pow = power(2, near.bits);
    cofactors.push_back(times(minus(two_pow, near.below), 6));
    cofactors.push_back(times(plus(two_pow, near.above), 1000));
  }
  cases.push_back({"cofactor-around-word-limits", input_of(cofactors)});
  return cases;
}

// Primes that trial division up to 999999 cannot split off, two together;
// and two large ones that it can, whose product has its last nine digits
// (818000000527 = 900091 x 908797) or its low 32 bits (115964117699 =
// 331801 x 349499, 707 mod 2^32) near zero, which a program that keeps the
// number in limbs of those sizes must still read whole.
Case two_large_primes() {
  std::string both = times("1000003", 1000033);
  return {"two-large-primes",
          input_of({both, times(both, 12), times("1000003", 1000003), times("999983", 1000003),
                    times("900091", 908797), times("331801", 349499), times("999983", 999979)})};
}

// Leading zeros on the first, a middle and the last line, on numbers that
// split, that do not, filling a machine word or a nine-digit limb of their
// own, and filling the line to 100 characters.
Case leading_zeros_on_many_lines() {
  std::string ninety_nine(99, '0');
  return {"leading-zeros-on-many-lines",
          input_of({"00012", "0001000003", "002000006", "0000000000007", ninety_nine + "1",
                    std::string(90, '0') + "2147483648", "0999966000289", "010"})};
}

// The kinds of byte that are not a digit beyond those above: one above 127
// (0xff, EOF in a signed char), DEL, characters of several bytes that look
// like digits (which Python's isdigit() takes); in the middle or at the end
// of a number, on the first, a middle or the line of zeros, one or many. The
// drawn case of each round tries every other byte.
std::vector<Case> bad_byte_cases() {
  return {
      {"byte-0xff",
       "1\xff"
       "2\n0\n"},
      {"byte-0x7f",
       "1\x7f"
       "2\n0\n"},
      {"fullwidth-digits", "\xef\xbc\x91\xef\xbc\x92\n0\n"},
      {"superscript-two", "1\xc2\xb2\n0\n"},
      {"space-inside-number", "1 2\n0\n"},
      {"many-bad-bytes", "12\nab cd ef\n0\n"},
      {"bad-line-in-the-middle", "12\n34\n5x6\n78\n0\n"},
      {"letter-on-zero-line", "12\n0x\n"},
      {"leading-zeros-past-100-digits", "12\n" + std::string(95, '0') + "1234567\n0\n"},
  };
}

// Hundreds and thousands of numbers, and many of 100 digits: arrays of
// numbers, output buffers, counters; a plain solution does the 1030 short
// numbers in about 1.6 s, the six long ones in about 0.3 s.
std::vector<Case> long_input_cases() {
  std::vector<std::string> short_numbers;
  for (std::uint32_t i = 0; i < 1030; ++i) {
    std::string number = std::to_string(i * 7919 % 1000 + 1);
    if (i % 97 == 0) number = "0" + number;
    short_numbers.push_back(number);
  }
  Random random(2027);
  std::vector<std::string> long_numbers;
  for (int i = 0; i < 4; ++i) long_numbers.push_back(random_smooth(random, 100));
  long_numbers.push_back(std::string(100, '9'));
  long_numbers.push_back(random_with_prime_above_million(random, 100));
  return {
      {"1030-short-numbers", input_of(short_numbers)},
      {"six-100-digit-numbers", input_of(long_numbers)},
  };
}

// The line of zeros alone, and numbers after it, which primesplit does not
// read.
std::vector<Case> zero_line_cases() {
  return {
      {"zero-line-alone", "0\n"},
      {"number-after-zero", "12\n0\n34\n0\n"},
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
                                 many_factor_cases(),
                                 more_width_cases(),
                                 {two_large_primes(), leading_zeros_on_many_lines()},
                                 bad_byte_cases(),
                                 zero_line_cases(),
                                 long_input_cases()})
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
// prime factor above 10^6, one near 2^64 and a prime drawn uniformly below
// 10^6. Eight smooth ones keep a default run of a plain solution within
// about twice its time without them.
constexpr int built_smooth_numbers = 8;

std::string built_numbers(const std::string& instance) {
  Random random(seed_of(instance));
  std::vector<std::string> numbers;
  for (int i = 0; i < built_smooth_numbers; ++i)
    numbers.push_back(random_smooth(random, random_between(random, 12, 100)));
  numbers.push_back(random_with_prime_above_million(random, random_between(random, 12, 100)));
  numbers.push_back(random_near_two_to_64(random));
  // Last, so that it takes nothing from the draws before it.
  numbers.push_back(std::to_string(random_small_prime(random)));
  return input_of(numbers);
}

// Drawn from its own seed, apart from the built numbers'.
std::string drawn_from(const std::string& instance) {
  return drawn_input(seed_of(instance) ^ 0x9e3779b97f4a7c15ull);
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
       "built numbers in place of the instance's (smooth ones of 12 to 100 digits, one with a "
       "prime factor above 10^6, one near 2^64, a prime below 10^6)"},
      {"drawn", drawn_from,
       "and one input drawn at random along every dimension of the table in "
       "primesplit-compare(1)"},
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
