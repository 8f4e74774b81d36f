// The named inputs: the fixed cases, and the inputs that the input classes
// make from an instance.
#include "grade/cases.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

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

}  // namespace
