// The named inputs: the fixed cases, and the inputs that the input classes
// make from an instance.
#include "grade/cases.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "grade/drawn_input.h"

namespace {

const InputClass* find_class(const std::string& name) {
  for (const InputClass& input_class : input_classes())
    if (name == input_class.name) return &input_class;
  return nullptr;
}

struct MadeCase {
  const char* name;
  const char* input_class;
  std::string instance;
  std::string made;
};

void PrintTo(const MadeCase& c, std::ostream* os) { *os << c.name; }

class InputClassMakes : public testing::TestWithParam<MadeCase> {};

TEST_P(InputClassMakes, ExactInput) {
  const MadeCase& c = GetParam();
  const InputClass* input_class = find_class(c.input_class);
  ASSERT_NE(input_class, nullptr) << "no input class " << c.input_class;
  EXPECT_EQ(input_class->make(c.instance), c.made);
}

const std::string instance = "12\n345\n0\n";

// The long numbers repeat the last number's digits.
std::string repeated(const std::string& digits, std::size_t length) {
  std::string text;
  while (text.size() < length) text += digits;
  return text.substr(0, length);
}

INSTANTIATE_TEST_SUITE_P(
    Instances, InputClassMakes,
    testing::Values(
        MadeCase{"NoFinalZero", "no-final-zero", instance, "12\n345\n"},
        // In the middle of the first number, so that no report comes first.
        MadeCase{"StrayLetter", "stray-letter", instance, "1a2\n345\n0\n"},
        MadeCase{"StrayLetterInOneDigit", "stray-letter", "7\n0\n", "a7\n0\n"},
        // The last number, so that the reports before it count too.
        MadeCase{"Crlf", "crlf", instance, "12\n345\r\n0\n"},
        MadeCase{"HundredOneDigits", "101-digits", instance,
                 "12\n" + repeated("345", 101) + "\n0\n"},
        MadeCase{"HundredDigits", "100-digits", instance, "12\n" + repeated("345", 100) + "\n0\n"},
        // An instance of one line has only its line of zeros to change.
        MadeCase{"CrlfOnZeroLineAlone", "crlf", "0\n", "0\r\n"},
        MadeCase{"HundredDigitsFromZeroLine", "100-digits", "0\n", std::string(100, '0') + "\n"},
        MadeCase{"NoFinalNewlineKept", "crlf", "12\n0", "12\r\n0"},
        MadeCase{"EmptyInstanceStays", "stray-letter", "", ""},
        MadeCase{"EmptyLineLengthenedWithSevens", "101-digits", "\n0\n",
                 std::string(101, '7') + "\n0\n"}),
    [](const testing::TestParamInfo<MadeCase>& row) { return std::string(row.param.name); });

// A round's cases are the instance and one case per class, named after it,
// in the order of the table.
TEST(DerivedCases, InstanceThenOneCaseEachClass) {
  const std::vector<Case> cases = derived_cases("random-3", instance);
  const std::vector<std::string> names = derived_names("random-3");
  ASSERT_EQ(cases.size(), input_classes().size() + 1);
  ASSERT_EQ(names.size(), cases.size());
  EXPECT_EQ(cases[0].name, "random-3");
  EXPECT_EQ(cases[0].input, instance);
  for (std::size_t i = 0; i < input_classes().size(); ++i) {
    const InputClass& input_class = input_classes()[i];
    EXPECT_EQ(cases[i + 1].name, std::string("random-3-") + input_class.name);
    EXPECT_EQ(cases[i + 1].input, input_class.make(instance)) << input_class.name;
  }
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(names[i], cases[i].name);
}

// Case names become directory and file names (NNN-name/,
// primesplit-compare-name.txt): unique, and safe in a path.
TEST(CaseNames, UniqueAndSafeAsFileNames) {
  std::vector<std::string> names;
  for (const Case& fixed : fixed_cases()) names.push_back(fixed.name);
  for (const std::string& name : derived_names("random-1")) names.push_back(name);
  std::set<std::string> seen;
  for (const std::string& name : names) {
    EXPECT_TRUE(seen.insert(name).second) << "two cases named " << name;
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos)
        << name;
  }
}

// What one drawn input shows of the dimensions it is drawn along.
struct DrawnShape {
  std::size_t numbers = 0;       // valid lines before the first line of zeros or broken line
  std::size_t characters = 0;    // on those lines: the plain solution's work
  bool leading_zeros = false;    // a valid number starting with 0
  bool long_zero_line = false;   // a line of zeros of more than one 0
  bool text_after_zero = false;  // anything after the line of zeros
  bool high_byte = false;        // a byte above 127
  bool control_byte = false;     // a byte below 32 but the newline
  bool empty_line = false;
  bool too_long = false;  // a line of digits past 100
  bool no_final_newline = false;
  bool no_zero_line = false;
};

DrawnShape shape_of(const std::string& input) {
  DrawnShape shape;
  bool before_zero = true, valid_so_far = true;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) {
      shape.no_final_newline = true;
      end = input.size();
    }
    std::string line = input.substr(start, end - start);
    start = end + 1;
    if (!before_zero) {
      shape.text_after_zero = true;
      continue;
    }
    bool digits = !line.empty() && line.find_first_not_of("0123456789") == std::string::npos;
    for (char c : line) {
      shape.high_byte |= static_cast<unsigned char>(c) > 127;
      shape.control_byte |= static_cast<unsigned char>(c) < 32;
    }
    shape.empty_line |= line.empty();
    shape.too_long |= digits && line.size() > 100;
    valid_so_far = valid_so_far && digits && line.size() <= 100;
    if (valid_so_far && line.find_first_not_of('0') == std::string::npos) {
      before_zero = false;
      shape.long_zero_line |= line.size() > 1;
    } else if (valid_so_far) {
      ++shape.numbers;
      shape.characters += line.size();
      shape.leading_zeros |= line[0] == '0';
    }
  }
  shape.no_zero_line = before_zero;
  return shape;
}

// The same seed draws the same input, and another seed another one.
TEST(DrawnInput, FollowsFromItsSeed) {
  EXPECT_EQ(drawn_input(7), drawn_input(7));
  EXPECT_NE(drawn_input(7), drawn_input(8));
}

// Over many rounds every dimension is drawn, and no input costs a plain
// solution more than its budget of characters.
TEST(DrawnInput, CoversEveryDimensionWithinItsBudget) {
  DrawnShape seen;
  std::size_t most_numbers = 0;
  for (std::uint64_t seed = 1; seed <= 2000; ++seed) {
    DrawnShape shape = shape_of(drawn_input(seed));
    EXPECT_LE(shape.characters, drawn_characters) << "seed " << seed;
    most_numbers = std::max(most_numbers, shape.numbers);
    for (auto [field, any] : {std::pair{&DrawnShape::leading_zeros, &seen.leading_zeros},
                              {&DrawnShape::long_zero_line, &seen.long_zero_line},
                              {&DrawnShape::text_after_zero, &seen.text_after_zero},
                              {&DrawnShape::high_byte, &seen.high_byte},
                              {&DrawnShape::control_byte, &seen.control_byte},
                              {&DrawnShape::empty_line, &seen.empty_line},
                              {&DrawnShape::too_long, &seen.too_long},
                              {&DrawnShape::no_final_newline, &seen.no_final_newline},
                              {&DrawnShape::no_zero_line, &seen.no_zero_line}})
      *any |= shape.*field;
  }
  EXPECT_GE(most_numbers, 9u);
  EXPECT_TRUE(seen.leading_zeros);
  EXPECT_TRUE(seen.long_zero_line);
  EXPECT_TRUE(seen.text_after_zero);
  EXPECT_TRUE(seen.high_byte);
  EXPECT_TRUE(seen.control_byte);
  EXPECT_TRUE(seen.empty_line);
  EXPECT_TRUE(seen.too_long);
  EXPECT_TRUE(seen.no_final_newline);
  EXPECT_TRUE(seen.no_zero_line);
}

}  // namespace
