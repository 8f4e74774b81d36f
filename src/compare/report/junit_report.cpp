// One JUnit XML document for an autograder, written when the program's run
// ends (for several programs, when the last ends); a failure's type= is its
// kind's identifier, its message= the words.
#include <cstdio>
#include <string>

#include "grade/wording.h"
#include "report/reporter.h"

namespace {

// XML text, or an attribute's value: the special characters as entities;
// line ends and tabs, which a parser would turn into spaces in a value, as
// character references there; what XML 1.0 cannot carry even as a
// reference (other control bytes, bytes that are not UTF-8, U+FFFE and
// U+FFFF) written as escaped text (\x1b), as the text report writes it.
std::string xml(const std::string& text, bool attribute = true) {
  std::string result;
  for (std::size_t at = 0; at < text.size();) {
    unsigned char byte = static_cast<unsigned char>(text[at]);
    std::size_t length = byte >= 0x80 ? utf8_length(text, at) : 1;
    bool not_a_character = length == 3 && text.compare(at, 2, "\xef\xbf") == 0 &&
                           static_cast<unsigned char>(text[at + 2]) >= 0xbe;
    if (byte == '&')
      result += "&amp;";
    else if (byte == '<')
      result += "&lt;";
    else if (byte == '>')
      result += "&gt;";
    else if (byte == '"')
      result += "&quot;";
    else if (byte == '\r')
      result += "&#13;";
    else if ((byte == '\n' || byte == '\t') && attribute)
      result += byte == '\n' ? "&#10;" : "&#9;";
    else if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f || length == 0 ||
             not_a_character)
      result += escaped(text.substr(at, length ? length : 1));
    else
      result += text.substr(at, length);
    at += length ? length : 1;
  }
  return result;
}

std::string xml_text(const std::string& text) { return xml(text, false); }

// One <testcase>, indented by indent.
std::string case_xml(const CaseRecord& record, const std::string& indent) {
  char head[64];
  std::snprintf(head, sizeof head, "\" time=\"%.3f\"", record.yours_seconds);
  std::string line =
      indent + "<testcase classname=\"primesplit-compare\" name=\"" + xml(record.name) + head;
  if (!record.run)
    return line + "><skipped message=\"" + xml(record.why_not_run) + "\"/></testcase>\n";
  if (record.verdict.passed()) return line + "/>\n";
  std::string body;
  for (const Detail& detail : record.verdict.details) body += detail.text + "\n";
  for (const std::string& note : record.notes) body += note + "\n";
  return line + "><failure message=\"" + xml(record.verdict.words) + "\" type=\"" +
         kind_identifier(record.verdict.kind) + "\">" + xml_text(body) + "</failure></testcase>\n";
}

double total_seconds(const ProgramResult& result) {
  double total = 0;
  for (const CaseRecord& record : result.records) total += record.yours_seconds;
  return total;
}

std::string counts_xml(std::size_t tests, std::size_t failures, std::size_t errors,
                       std::size_t skipped, double seconds) {
  char text[160];
  std::snprintf(text, sizeof text,
                "tests=\"%zu\" failures=\"%zu\" errors=\"%zu\" skipped=\"%zu\" time=\"%.3f\"",
                tests, failures, errors, skipped, seconds);
  return text;
}

// One <testsuite> for a program, named name, indented by indent. A program
// that could not be graded is one case in error.
std::string suite_xml(const std::string& name, const ProgramRun& run, const ProgramResult& result,
                      const std::string& indent) {
  Tally counts = tally(result);
  bool graded = result.error.empty();
  std::string suite = indent + "<testsuite name=\"" + xml(name) + "\" " +
                      counts_xml(result.records.size() + (graded ? 0 : 1), counts.failed,
                                 graded ? 0 : 1, counts.not_run, total_seconds(result)) +
                      ">\n";
  suite += indent + "  <properties><property name=\"program\" value=\"" + xml(run.program) +
           "\"/></properties>\n";
  if (!graded)
    suite += indent +
             "  <testcase classname=\"primesplit-compare\" name=\"grading\"><error message=\"" +
             xml(result.error) + "\" type=\"" + not_graded_identifier + "\"/></testcase>\n";
  for (const CaseRecord& record : result.records) suite += case_xml(record, indent + "  ");
  std::string out;
  for (const std::string& line : summary_lines(run, result)) out += line + "\n";
  if (graded) out += tally_line(counts) + "\n";
  return suite + indent + "  <system-out>" + xml_text(out) + "</system-out>\n" + indent +
         "</testsuite>\n";
}

constexpr const char* xml_declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// One program: a <testsuite> root, written when its run ends.
class JunitReporter final : public Reporter {
 public:
  void start() override {}

  void program_begin(const ProgramRun&) override {}

  void case_graded(const CaseRecord&, std::size_t) override {}

  void program_end(const ProgramRun& run, const ProgramResult& result) override {
    std::printf("%s%s", xml_declaration, suite_xml("primesplit-compare", run, result, "").c_str());
    std::fprintf(stderr, "%s\n", tally_line(tally(result)).c_str());
  }

  void end() override {}

  void abort(const std::string&) override {}
};

// Several programs: a <testsuites> root holding one <testsuite> per
// program, named by its path, written at the end with the totals.
class ClassJunitReporter final : public Reporter {
 public:
  void program_end(const ProgramRun& run, const ProgramResult& result) override {
    Tally counts = tally(result);
    bool graded = result.error.empty();
    total_ += counts;
    tests_ += result.records.size() + (graded ? 0 : 1);
    errors_ += graded ? 0 : 1;
    seconds_ += total_seconds(result);
    suites_ += suite_xml(run.program, run, result, "  ");
  }

  void end() override {
    std::printf("%s<testsuites name=\"primesplit-compare\" %s>\n%s</testsuites>\n", xml_declaration,
                counts_xml(tests_, total_.failed, errors_, total_.not_run, seconds_).c_str(),
                suites_.c_str());
    std::fprintf(stderr, "%s\n", tally_line(total_).c_str());
  }

 private:
  Tally total_;
  std::size_t tests_ = 0, errors_ = 0;
  double seconds_ = 0;
  std::string suites_;
};

}  // namespace

std::unique_ptr<Reporter> make_junit_reporter(bool several) {
  if (several) return std::make_unique<ClassJunitReporter>();
  return std::make_unique<JunitReporter>();
}
