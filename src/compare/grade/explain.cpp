#include "grade/explain.h"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "../../status.h"
#include "grade/input_rules.h"
#include "grade/wording.h"

namespace {

using primesplit::status::invalid_input;

constexpr const char* header_start = "Prvociselny rozklad cisla ";
constexpr const char* expected_label = "expected (primesplit): ";
constexpr const char* yours_label = "yours:                 ";
// A line longer than a report of 100 digits is shown in a window around its
// first difference.
constexpr std::size_t window_before = 60;
constexpr std::size_t window_width = 160;

constexpr const char* sanitizer_advice =
    "build it with -fsanitize=address -g (gcc or clang) and run it on this input: it then shows "
    "the line where it goes wrong";

// A time in a sentence: a tenth is enough from 10 s on.
std::string short_seconds_text(double seconds) {
  return seconds_text(seconds, seconds < 10 ? 3 : 1);
}

// A limit as given: "1 s", "0.5 s".
std::string limit_text(double seconds) {
  char text[48];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

// The headline of a run stopped at the wall-clock limit: one that used
// little of its CPU time was most likely waiting.
std::string wall_time_out_words(const RunResult& yours, const RunLimits& limits) {
  std::string words = "timed out after " + limit_text(wall_limit(limits)) + ", having used " +
                      seconds_text(yours.cpu_seconds, 2) + " of CPU";
  return yours.cpu_seconds < limits.seconds / 2 ? words + ": is it waiting for input?" : words;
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

std::string input_line(const std::string& input, std::size_t number) {
  std::vector<InputLine> lines = split_lines(input);
  std::size_t index = number == 0 ? 0 : number - 1;
  return index < lines.size() ? lines[index].text : "";
}

std::string input_line_detail(const std::string& input, std::size_t number) {
  std::string line = input_line(input, number);
  return "input line " + std::to_string(number) + ": " + quoted(line) + " " + digits_note(line);
}

const char* status_meaning(int status) { return primesplit::status::meaning(status); }

std::string status_text(int status) {
  return std::to_string(status) + " (" + status_meaning(status) + ")";
}

// A student's program may end with any status; only primesplit's have a
// meaning here.
std::string status_line(int expected, int yours) {
  return "exit status: expected (primesplit) " + status_text(expected) + ", yours " +
         std::to_string(yours);
}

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
  std::string shown = line.substr(from, window_width);
  std::string result = (from > 0 ? "..." : "") + quoted(shown);
  if (from + window_width < line.size()) result += "...";
  if (!newline) result += " (no newline at the end)";
  return result;
}

std::string extra_text(const std::string& extra) {
  return extra.size() == 1 ? describe_byte(static_cast<unsigned char>(extra[0])) : quoted(extra);
}

// When the only difference is characters added at the ends of lines, or a
// missing final newline, what it is in words; "" otherwise.
std::string line_end_note(bool is_stdout, const std::string& expected, const std::string& yours) {
  if (yours + "\n" == expected)
    return std::string(is_stdout ? "your output" : "your standard error") +
           " does not end with a newline";
  std::vector<InputLine> want = split_lines(expected), got = split_lines(yours);
  bool same_end =
      (!expected.empty() && expected.back() == '\n') == (!yours.empty() && yours.back() == '\n');
  if (want.size() != got.size() || !same_end) return "";
  std::size_t first = 0, longer = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const std::string &wanted = want[i].text, &gotten = got[i].text;
    if (wanted == gotten) continue;
    if (gotten.size() <= wanted.size() || gotten.compare(0, wanted.size(), wanted) != 0) return "";
    if (longer++ == 0) first = i;
  }
  if (longer == 0) return "";
  std::string extra = got[first].text.substr(want[first].text.size());
  std::string note = "your line " + std::to_string(first + 1) +
                     (is_stdout ? "" : " of standard error") + " has " +
                     plural(extra.size(), "extra character") + " at the end: " + extra_text(extra);
  if (longer > 1)
    note += ", and " + plural(longer - 1, "more line") + " also end" + (longer == 2 ? "s" : "") +
            " with extra characters";
  return note;
}

// When primesplit's line where the outputs part comes later in yours, where
// it is; and when yours holds the same lines in another order, the likely
// cause: two ways of writing to standard output, each with its own buffer.
std::string later_line_note(const std::string& expected, const std::string& yours,
                            std::size_t line) {
  std::vector<std::string> want, got;
  for (InputLine& each : split_lines(expected)) want.push_back(std::move(each.text));
  for (InputLine& each : split_lines(yours)) got.push_back(std::move(each.text));
  if (line >= want.size() || line >= got.size()) return "";
  std::size_t later = line + 1;
  while (later < got.size() && got[later] != want[line]) ++later;
  if (later == got.size()) return "";
  std::string note = "this line comes later in yours, at line " + std::to_string(later + 1);
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  return want == got ? note + ": are printf and cout mixed?" : note;
}

void add_stream_difference(const char* stream, const std::string& expected,
                           const std::string& yours, bool with_note, std::vector<Detail>& details) {
  bool is_stdout = std::string(stream) == "standard output";
  if (std::string note = line_end_note(is_stdout, expected, yours); with_note && !note.empty())
    details.push_back({note});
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
  if (is_stdout)
    if (std::string note = later_line_note(expected, yours, d.line); !note.empty())
      details.push_back({note});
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
  return headers == 0 ? 1 : headers;
}

// primesplit's output cut into its reports, each a header line and a
// factor line with their newlines.
std::vector<std::string> reports_of(const std::string& out) {
  std::vector<std::string> reports;
  const std::string next_header = std::string("\n") + header_start;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t next = out.find(next_header, start);
    std::size_t end = next == std::string::npos ? out.size() : next + 1;
    reports.push_back(out.substr(start, end - start));
    start = end;
  }
  return reports;
}

// How many of primesplit's reports yours begins with, each whole.
std::size_t reports_arrived(const std::vector<std::string>& reports, const std::string& yours) {
  std::size_t count = 0, at = 0;
  for (; count < reports.size(); ++count) {
    if (yours.compare(at, reports[count].size(), reports[count]) != 0) break;
    at += reports[count].size();
  }
  return count;
}

// The report of primesplit's in which yours first differs, or "" past its
// last one.
std::string first_differing_report(const std::string& expected, const std::string& yours) {
  std::size_t at = 0;
  while (at < expected.size() && at < yours.size() && expected[at] == yours[at]) ++at;
  std::size_t start = 0;
  for (const std::string& report : reports_of(expected)) {
    if (at < start + report.size()) return report;
    start += report.size();
  }
  return "";
}

// What had arrived when the time ran out, so where the program was stuck.
void add_time_out_details(const Case& named, const Expected& expected, const RunResult& yours,
                          std::vector<Detail>& details) {
  std::vector<std::string> reports = reports_of(expected.out);
  std::size_t arrived = reports_arrived(reports, yours.out);
  if (yours.out == expected.out) {
    details.push_back({expected.status == 0
                           ? "every report had arrived, and then it did not stop: does it stop "
                             "at the line of zeros, and at the end of the input?"
                           : "every report had arrived, and then it did not stop at the line "
                             "that breaks a rule: does it stop on invalid input?"});
    return;
  }
  if (yours.out.empty()) {
    details.push_back(
        {"none of its output arrived: what a program still holds in its output buffer is lost "
         "when it is stopped, so nothing can be shown (fflush(stdout) after each report shows "
         "how far it gets)"});
    return;
  }
  std::string how_many =
      arrived == 0   ? "no whole report arrived"
      : arrived == 1 ? "the report of the first number arrived"
                     : "the reports of the first " + std::to_string(arrived) + " numbers arrived";
  details.push_back(
      {how_many + "; it was still working on " + input_line_detail(named.input, arrived + 1)});
}

bool differs_only_by_crlf(const std::string& expected, const std::string& yours) {
  std::string without;
  for (std::size_t i = 0; i < yours.size(); ++i)
    if (!(yours[i] == '\r' && i + 1 < yours.size() && yours[i + 1] == '\n')) without += yours[i];
  return without.size() < yours.size() && without == expected;
}

// Whether the program went wrong on what follows the line of zeros: it
// rejected the input, or printed more than primesplit, and there is text
// after that line.
bool read_past_zero(const std::string& input, const RuleBreak& broken, const Expected& expected,
                    const RunResult& yours) {
  if (expected.status != 0 || broken.zero_line == 0 ||
      input_line(input, broken.zero_line + 1).empty())
    return false;
  bool rejected = yours.signal == 0 && yours.status != 0;
  bool printed_more = yours.out.size() > expected.out.size() && yours.out.starts_with(expected.out);
  return rejected || printed_more;
}

struct Headline {
  Kind kind;
  std::string words;
};

Headline ending_headline(const Case& named, const Expected& expected, const RunResult& yours,
                         const RunLimits& limits, std::vector<Detail>& details) {
  switch (yours.ending) {
    case Ending::timed_out:
      details.push_back({"it was still running after " + short_seconds_text(wall_limit(limits)) +
                         " (the wall-clock limit, --wall-time) on check " + named.name +
                         ", so it was stopped; primesplit took " +
                         short_seconds_text(expected.seconds)});
      add_time_out_details(named, expected, yours, details);
      return {Kind::timed_out, wall_time_out_words(yours, limits)};
    case Ending::cpu_limit:
      details.push_back(
          {"its processes together used more than " + short_seconds_text(limits.seconds) +
           " of CPU time (the time limit, -t) on check " + named.name +
           ", so it was stopped; primesplit took " + short_seconds_text(expected.seconds)});
      add_time_out_details(named, expected, yours, details);
      return {Kind::timed_out, "used more than " + limit_text(limits.seconds) + " of CPU time"};
    case Ending::task_limit: {
      std::string most = std::to_string(limits.max_tasks);
      details.push_back({"it had more than " + most +
                         " processes and threads at once (the limit, --max-processes) on check " +
                         named.name + ", so it was stopped"});
      return {Kind::task_limit, "started more than " + most + " processes or threads"};
    }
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
      details.push_back({sanitizer_advice});
      return {Kind::crashed, "crashed with " + signal_words(yours.signal)};
  }
}

Headline exit_headline(const Expected& expected, const RunResult& yours,
                       std::vector<Detail>& details) {
  if (std::size_t at = yours.err.find("SUMMARY: AddressSanitizer"); at != std::string::npos) {
    details.push_back({"AddressSanitizer stopped it: " +
                       quoted(yours.err.substr(at, yours.err.find('\n', at) - at))});
    details.push_back(
        {"its whole report, with the lines of your source, is on its standard error"});
    return {Kind::address_sanitizer, "crashed: AddressSanitizer found a memory error"};
  }
  if (expected.status == invalid_input && yours.status == 0)
    return {Kind::should_have_rejected, "should have rejected this input"};
  if (expected.status == 0 && yours.status == invalid_input)
    return {Kind::rejected_valid_input, "rejected a valid input"};
  if (expected.status != yours.status) return {Kind::wrong_exit_status, "wrong exit status"};
  if (yours.out != expected.out && differs_only_by_crlf(expected.out, yours.out)) {
    details.push_back(
        {"your lines end with \\r\\n (carriage return and newline), primesplit's with \\n "
         "alone"});
    return {Kind::crlf_output, "Windows line endings in the output"};
  }
  if (yours.out != expected.out) return {Kind::wrong_output, "wrong output"};
  return {Kind::wrong_error_message, "wrong error message"};
}

// Whether the input holds a long valid part: a number past what a 64-bit
// word holds, or many numbers, before its line of zeros.
bool has_long_numbers(const std::string& input, std::size_t zero_line) {
  constexpr std::size_t many_numbers = 100, word_digits = 20;
  if (zero_line > many_numbers + 1) return true;
  std::vector<InputLine> lines = split_lines(input);
  for (std::size_t i = 0; i + 1 < zero_line && i < lines.size(); ++i)
    if (lines[i].text.size() > word_digits) return true;
  return false;
}

// Bytes that no report holds (control characters, bytes above 126, none of
// them in primesplit's output), on the line where the outputs part.
bool garbage_at_difference(const std::string& expected, const std::string& yours) {
  std::size_t start = first_difference(expected, yours).start;
  for (std::size_t i = start; i < yours.size() && yours[i] != '\n'; ++i) {
    auto c = static_cast<unsigned char>(yours[i]);
    if ((c < 0x20 || c > 0x7e) && expected.find(yours[i]) == std::string::npos) return true;
  }
  return false;
}

// A failure that memory corruption often makes: a valid long input
// rejected, or garbage in the output.
std::string memory_corruption_advice(Kind kind, const std::string& input, const RuleBreak& broken,
                                     const Expected& expected, const RunResult& yours) {
  if (kind == Kind::rejected_valid_input && broken.zero_line > 0 &&
      has_long_numbers(input, broken.zero_line))
    return "a valid input rejected only when it is long often means an array too small for it: " +
           std::string(sanitizer_advice);
  if (kind == Kind::wrong_output && garbage_at_difference(expected.out, yours.out))
    return "bytes that no report holds often mean memory read past an array or never written: " +
           std::string(sanitizer_advice);
  return "";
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
  // Stopped while it worked: its output is cut short, not wrong.
  bool timed_out = yours.ending == Ending::timed_out || yours.ending == Ending::cpu_limit;
  bool stuck_before_end = timed_out && yours.out != expected.out;
  if (expected.status == invalid_input && broken.line > 0 && !stuck_before_end) {
    verdict.details.push_back({input_line_detail(named.input, broken.line)});
    verdict.details.push_back({"rule: " + broken.rule});
  } else if (!timed_out && read_past_zero(named.input, broken, expected, yours)) {
    verdict.details.push_back({input_line_detail(named.input, broken.zero_line + 1)});
    verdict.details.push_back({"primesplit stops reading at the line of zeros, input line " +
                               std::to_string(broken.zero_line) +
                               ": what follows it is not part of the input"});
  } else if (!timed_out && yours.out != expected.out) {
    std::size_t line = first_difference(expected.out, yours.out).line;
    verdict.details.push_back(
        {input_line_detail(named.input, concerned_input_line(expected.out, line))});
  }
  if (exited && !same_status)
    verdict.details.push_back({status_line(expected.status, yours.status)});
  // A time-out's output that is only cut short was said in words above.
  bool with_note = verdict.kind != Kind::crlf_output;
  if (yours.out != expected.out && !(timed_out && expected.out.starts_with(yours.out)))
    add_stream_difference("standard output", expected.out, yours.out, with_note, verdict.details);
  if (yours.err != expected.err && !(timed_out && expected.err.starts_with(yours.err)))
    add_stream_difference("standard error", expected.err, yours.err, with_note, verdict.details);
  if (std::string advice =
          memory_corruption_advice(verdict.kind, named.input, broken, expected, yours);
      !advice.empty())
    verdict.details.push_back({advice});
  return verdict;
}

bool ends_the_run(Kind kind) {
  return kind == Kind::crashed || kind == Kind::address_sanitizer ||
         kind == Kind::printed_too_much || kind == Kind::memory_limit || kind == Kind::task_limit;
}

std::string failure_signature(const Case& named, const Expected& expected, const RunResult& yours,
                              const Verdict& verdict) {
  std::string signature = std::string(kind_identifier(verdict.kind)) + "\n" + verdict.words;
  if (ends_the_run(verdict.kind)) return signature;
  RuleBreak broken = first_rule_break(named.input);
  if (expected.status == invalid_input && broken.line > 0)
    return signature + "\nrule " + broken.kind;
  if (yours.out != expected.out)
    return signature + "\nreport " + first_differing_report(expected.out, yours.out);
  return signature;
}
