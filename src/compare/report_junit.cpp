// One JUnit XML document for an autograder, written when the program's run
// ends; a failure's type= is its kind's identifier, its message= the words.
#include <cstdio>

#include "report.h"

namespace {

// XML text and attribute values: the five special characters escaped, and
// bytes that XML 1.0 cannot hold replaced.
std::string xml(const std::string& text) {
  std::string result;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '&')
      result += "&amp;";
    else if (c == '<')
      result += "&lt;";
    else if (c == '>')
      result += "&gt;";
    else if (c == '"')
      result += "&quot;";
    else if ((byte < 0x20 && c != '\n' && c != '\t') || byte >= 0x7f)
      result += '?';
    else
      result += c;
  }
  return result;
}

void print_case(const CaseRecord& record) {
  std::printf("  <testcase classname=\"primesplit-compare\" name=\"%s\" time=\"%.3f\"",
              xml(record.name).c_str(), record.yours_seconds);
  if (!record.run) {
    std::printf("><skipped message=\"%s\"/></testcase>\n", xml(not_run_reason).c_str());
    return;
  }
  if (record.verdict.passed()) {
    std::printf("/>\n");
    return;
  }
  std::string body;
  for (const Detail& detail : record.verdict.details) body += detail.text + "\n";
  for (const std::string& line : record.notes) body += line + "\n";
  std::printf("><failure message=\"%s\" type=\"%s\">%s</failure></testcase>\n",
              xml(record.verdict.words).c_str(), kind_identifier(record.verdict.kind),
              xml(body).c_str());
}

class JunitReporter final : public Reporter {
 public:
  void start() override {}

  void program_begin(const ProgramRun&) override {}

  void case_graded(const CaseRecord&, std::size_t) override {}

  void program_end(const ProgramRun& run, const ProgramResult& result) override {
    Tally counts = tally(result);
    double total = 0;
    for (const CaseRecord& record : result.records) total += record.yours_seconds;
    std::printf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    std::printf(
        "<testsuite name=\"primesplit-compare\" tests=\"%zu\" failures=\"%zu\" errors=\"0\" "
        "skipped=\"%zu\" time=\"%.3f\">\n",
        result.records.size(), counts.failed, counts.not_run, total);
    std::printf("  <properties><property name=\"program\" value=\"%s\"/></properties>\n",
                xml(run.program).c_str());
    for (const CaseRecord& record : result.records) print_case(record);
    std::string out;
    for (const std::string& line : summary_lines(result)) out += line + "\n";
    out += tally_line(counts) + "\n";
    std::printf("  <system-out>%s</system-out>\n</testsuite>\n", xml(out).c_str());
    std::fprintf(stderr, "%s\n", tally_line(counts).c_str());
  }

  void end() override {}

  void abort(const std::string&) override {}
};

}  // namespace

std::unique_ptr<Reporter> make_junit_reporter() { return std::make_unique<JunitReporter>(); }
