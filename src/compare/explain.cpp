#include "explain.h"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>

#include "../status.h"
#include "text.h"

namespace {

// Counting and cutting primesplit's reports both rest on this text matching the start of each
// header line byte for byte.
constexpr const char* header_start = "Prvociselny rozklad cisla ";
// Both labels have the same width, so the two quoted lines stand one above the other and a single
// caret serves both.
constexpr const char* expected_label = "expected (primesplit): ";
constexpr const char* yours_label = "yours:                 ";
// A line longer than a report of 100 digits is shown in a window around its
// first difference.
constexpr std::size_t window_before = 60;
constexpr std::size_t window_width = 160;

// A time in a sentence: a tenth is enough from 10 s on.
std::string short_seconds_text(double seconds) {
  return seconds_text(seconds, seconds < 10 ? 3 : 1);
}

// "(3 digits)", "(2 digits and 1 other character, ends with a space)".
std::string digits_note(const std::string& line) {
  if (line.empty()) return "(an empty line)";
  std::size_t digits = 0;
  for (char c : line) digits += c >= '0' && c <= '9';
  std::string note = "(";
  note += plural(digits, "digit");
  if (digits < line.size()) note += " and " + plural(line.size() - digits, "other character");
  if (line.back() == ' ') note += ", ends with a space";
  return note + ")";
}

// The signs and letters must be tested before the printable range, which would take them too. The
// parameter is unsigned so that bytes from 0x80 up are not negative and fall through to the
// escaped form.
std::string describe_byte(unsigned char c) {
  if (c == ' ') return "a space";
  if (c == '\r') return "a carriage return (\\r): a Windows line ending";
  if (c == '\t') return "a tab (\\t)";
  if (c == '\0') return "a NUL byte (\\0)";
  if (c == '+' || c == '-') return std::string("the sign '") + static_cast<char>(c) + "'";
  // Setting bit 0x20 folds capitals onto small letters: 'A' (0x41) becomes 'a' (0x61). Bytes from
  // 0x80 up stay above 'z'.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
    return std::string("the letter '") + static_cast<char>(c) + "'";
  if (c > 0x20 && c < 0x7f) return std::string("the character '") + static_cast<char>(c) + "'";
  return "the byte " + escaped(std::string(1, static_cast<char>(c)));
}

struct RuleBreak {
  std::size_t line = 0;  // 0: the input keeps every rule
  std::string text;
  std::string rule;
};

// The first line that breaks an input rule, as primesplit reads them.
RuleBreak first_rule_break(const std::string& input) {
  std::size_t start = 0;
  for (std::size_t line = 1;; ++line) {
    if (start >= input.size()) {
      if (line == 1) return {1, "", "the input is empty: it must end with a line of zeros (0)"};
      return {line - 1, "",
              "the input ends after line " + std::to_string(line - 1) +
                  " without a line of zeros (0) to close it"};
    }
    std::size_t end = input.find('\n', start);
    bool newline = end != std::string::npos;
    std::string text = input.substr(start, newline ? end - start : std::string::npos);
    RuleBreak broken{line, text, ""};
    if (text.empty()) broken.rule = "each line must hold a number; this line is empty";
    for (std::size_t i = 0; i < text.size() && broken.rule.empty(); ++i)
      if (text[i] < '0' || text[i] > '9')
        broken.rule = "a line may hold only the digits 0 to 9; column " + std::to_string(i + 1) +
                      " is " + describe_byte(static_cast<unsigned char>(text[i]));
    if (broken.rule.empty() && text.size() > 100)
      broken.rule = "a number has at most 100 digits; this one has " + std::to_string(text.size());
    if (broken.rule.empty() && !newline)
      broken.rule = "every line must end with a newline, the line of zeros too; this one does not";
    if (!broken.rule.empty()) return broken;
    if (text.find_first_not_of('0') == std::string::npos) return {};
    start = end + 1;
  }
}

// Lines count from 1. An empty line and a line past the end both give "", so callers cannot tell
// them apart by the result.
std::string input_line(const std::string& input, std::size_t number) {
  std::size_t start = 0;
  for (std::size_t i = 1; i < number && start != std::string::npos; ++i) {
    start = input.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos || start > input.size()) return "";
  return input.substr(start, input.find('\n', start) - start);
}

std::string input_line_detail(const std::string& input, std::size_t number) {
  std::string line = input_line(input, number);
  return "input line " + std::to_string(number) + ": " + quoted(line) + " " + digits_note(line);
}

const char* status_meaning(int status) { return primesplit::status::meaning(status); }

std::string status_text(int status) {
  return std::to_string(status) + " (" + status_meaning(status) + ")";
}

// The table goes by the constants because signal numbers differ between systems. A signal not
// listed is given by its number alone.
std::string signal_words(int signal_number) {
  struct Named {
    int number;
    const char* name;
    const char* words;
  };
  static const Named names[] = {
      {SIGSEGV, "SIGSEGV", "segmentation fault"},
      {SIGBUS, "SIGBUS", "bus error"},
      {SIGABRT, "SIGABRT", "abort, as a failed assert() or a corrupted heap does"},
      {SIGFPE, "SIGFPE", "arithmetic error, such as a division by zero"},
      {SIGILL, "SIGILL", "illegal instruction"},
      {SIGKILL, "SIGKILL", "kill signal"},
      {SIGTERM, "SIGTERM", "termination signal"},
      {SIGPIPE, "SIGPIPE", "broken pipe"},
      {SIGTRAP, "SIGTRAP", "trap"},
  };
  for (const Named& named : names)
    if (named.number == signal_number) return std::string(named.words) + " (" + named.name + ")";
  return "signal " + std::to_string(signal_number);
}

// start is the offset of the differing line and holds for both texts, since everything before the
// difference is the same in them.
struct LineDifference {
  std::size_t line = 0;  // from 0
  std::size_t start = 0;
  std::size_t column = 0;  // from 0, within the line
};

// Where a and b first differ; they are known to differ.
LineDifference first_difference(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  LineDifference found;
  for (std::size_t i = 0; i < at; ++i)
    if (a[i] == '\n') {
      ++found.line;
      found.start = i + 1;
    }
  found.column = at - found.start;
  return found;
}

std::size_t line_length(const std::string& text, std::size_t start) {
  if (start >= text.size()) return 0;
  std::size_t end = text.find('\n', start);
  return (end == std::string::npos ? text.size() : end) - start;
}

// One side's line, in a window that starts at byte from.
std::string side_text(const std::string& text, std::size_t start, std::size_t from) {
  if (start >= text.size()) return "(nothing: the output ends before this line)";
  std::size_t end = text.find('\n', start);
  bool newline = end != std::string::npos;
  std::string line = text.substr(start, newline ? end - start : std::string::npos);
  // substr throws if from lies past the end of the line. It cannot: both sides share the line up
  // to the differing column, and from is never beyond that column.
  std::string shown = line.substr(from, window_width);
  std::string result = (from > 0 ? "..." : "") + quoted(shown);
  if (from + window_width < line.size()) result += "...";
  if (!newline) result += " (no newline at the end)";
  return result;
}

void add_stream_difference(const char* stream, const std::string& expected,
                           const std::string& yours, std::vector<Detail>& details) {
  LineDifference d = first_difference(expected, yours);
  details.push_back({stream + std::string(" differs at line ") + std::to_string(d.line + 1) +
                     ", column " + std::to_string(d.column + 1) + ":"});
  std::size_t longest = std::max(line_length(expected, d.start), line_length(yours, d.start));
  std::size_t from =
      longest > window_width && d.column > window_before ? d.column - window_before : 0;
  details.push_back({"  " + (expected_label + side_text(expected, d.start, from)), Tone::expected});
  details.push_back({"  " + (yours_label + side_text(yours, d.start, from)), Tone::yours});
  std::string before = yours.substr(d.start + from, d.column - from);
  std::size_t position = (from > 0 ? 3 : 0) + 1 + escaped(before).size();
  details.push_back(
      {"  " + std::string(std::string(yours_label).size() + position, ' ') + "^", Tone::marker});
}

// Which input line the report at output line (from 0) belongs to: each
// number's report starts with a header line.
std::size_t concerned_input_line(const std::string& expected_out, std::size_t line) {
  std::size_t headers = 0, start = 0, index = 0;
  for (; start < expected_out.size() && index <= line; ++index) {
    if (expected_out.compare(start, std::string(header_start).size(), header_start) == 0) ++headers;
    std::size_t end = expected_out.find('\n', start);
    start = end == std::string::npos ? expected_out.size() : end + 1;
  }
  if (index <= line) ++headers;  // past primesplit's output: the next number
  // Output without a header has no report to count, so the first input line is named.
  return headers == 0 ? 1 : headers;
}

bool differs_only_by_crlf(const std::string& expected, const std::string& yours) {
  std::string without;
  // Only a carriage return right before a newline is dropped; one elsewhere stays and makes the
  // comparison fail. Output that mixes both line endings still counts.
  for (std::size_t i = 0; i < yours.size(); ++i)
    if (!(yours[i] == '\r' && i + 1 < yours.size() && yours[i + 1] == '\n')) without += yours[i];
  return without.size() < yours.size() && without == expected;
}

struct Headline {
  Kind kind;
  std::string words;
};

Headline ending_headline(const Case& named, const Expected& expected, const RunResult& yours,
                         const RunLimits& limits, std::vector<Detail>& details) {
  switch (yours.ending) {
    case Ending::timed_out:
      details.push_back({"it was still running after " + short_seconds_text(limits.seconds) +
                         " (the time limit, -t) on check " + named.name +
                         ", so it was stopped; primesplit took " +
                         short_seconds_text(expected.seconds)});
      details.push_back({"does it stop at the line of zeros, and at the end of the input?"});
      return {Kind::timed_out, "timed out"};
    case Ending::output_cap: {
      bool out = yours.capped == Stream::out;
      std::size_t reference = out ? expected.out.size() : expected.err.size();
      details.push_back({std::string("it printed more than ") +
                         std::to_string(out ? yours.out.size() - 1 : yours.err.size() - 1) +
                         " bytes on " + (out ? "standard output" : "standard error") +
                         ", 1 MiB more than primesplit's " + std::to_string(reference) +
                         ", so it was stopped"});
      return {Kind::printed_too_much, "printed too much"};
    }
    case Ending::memory_limit: {
      std::string mib = std::to_string(limits.memory_kib / 1024);
      details.push_back({"its processes together used more than " + mib +
                         " MiB (the memory limit, -m) on check " + named.name +
                         ", so it was stopped"});
      return {Kind::memory_limit, "used more than " + mib + " MiB of memory"};
    }
    default:  // signalled; grade explains no other ending
      details.push_back(
          {"build it with -fsanitize=address -g (gcc or clang) and run it on this input: it then "
           "shows the line where it goes wrong"});
      return {Kind::crashed, "crashed with " + signal_words(yours.signal)};
  }
}

Headline exit_headline(const Expected& expected, const RunResult& yours,
                       std::vector<Detail>& details) {
  // This comes before the status tests: a run that ends with such a report and a status unlike
  // primesplit's would otherwise be called a wrong exit status.
  if (std::size_t at = yours.err.find("SUMMARY: AddressSanitizer"); at != std::string::npos) {
    details.push_back({"AddressSanitizer stopped it: " +
                       quoted(yours.err.substr(at, yours.err.find('\n', at) - at))});
    details.push_back(
        {"its whole report, with the lines of your source, is on its standard error"});
    return {Kind::address_sanitizer, "crashed: AddressSanitizer found a memory error"};
  }
  // This and the next test must precede the general comparison of statuses, which would take both
  // cases. Below that comparison the statuses are known to be equal.
  if (expected.status == 100 && yours.status == 0)
    return {Kind::should_have_rejected, "should have rejected this input"};
  if (expected.status == 0 && yours.status == 100)
    return {Kind::rejected_valid_input, "rejected a valid input"};
  if (expected.status != yours.status) return {Kind::wrong_exit_status, "wrong exit status"};
  if (yours.out != expected.out && differs_only_by_crlf(expected.out, yours.out)) {
    details.push_back(
        {"your lines end with \\r\\n (carriage return and newline), primesplit's with \\n "
         "alone"});
    return {Kind::crlf_output, "Windows line endings in the output"};
  }
  if (yours.out != expected.out) return {Kind::wrong_output, "wrong output"};
  // explain calls this only when something differs; with status and standard output equal,
  // standard error is all that is left.
  return {Kind::wrong_error_message, "wrong error message"};
}

}  // namespace

Verdict explain(const Case& named, const Expected& expected, const RunResult& yours,
                const RunLimits& limits) {
  Verdict verdict;
  bool exited = yours.signal == 0;
  bool same_status = exited && yours.status == expected.status;
  if (yours.ending == Ending::exited && same_status && yours.out == expected.out &&
      yours.err == expected.err)
    return verdict;
  Headline headline = yours.ending == Ending::exited
                          ? exit_headline(expected, yours, verdict.details)
                          : ending_headline(named, expected, yours, limits, verdict.details);
  verdict.kind = headline.kind;
  verdict.words = std::move(headline.words);

  RuleBreak broken = first_rule_break(named.input);
  if (expected.status == 100 && broken.line > 0) {
    verdict.details.push_back({input_line_detail(named.input, broken.line)});
    verdict.details.push_back({"rule: " + broken.rule});
  } else if (yours.out != expected.out) {
    std::size_t line = first_difference(expected.out, yours.out).line;
    verdict.details.push_back(
        {input_line_detail(named.input, concerned_input_line(expected.out, line))});
  }
  if (exited && !same_status)
    verdict.details.push_back({"exit status: expected (primesplit) " +
                               status_text(expected.status) + ", yours " +
                               status_text(yours.status)});
  if (yours.out != expected.out)
    add_stream_difference("standard output", expected.out, yours.out, verdict.details);
  if (yours.err != expected.err)
    add_stream_difference("standard error", expected.err, yours.err, verdict.details);
  return verdict;
}
