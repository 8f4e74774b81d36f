// One JSON document for an autograder, written when the run ends:
//   {"programs": [{"program", "passed", "failed", "not_run", "error",
//     "checks": [{"name", "status", "kind", "message", "details",
//                 "seconds", "peak_mib"}]}]}
// status is "pass", "fail" or "not run"; kind is a failure's identifier and
// message its words (null otherwise); error is null unless the program
// could not be graded.
#include <cstdio>
#include <string>

#include "report/reporter.h"

namespace {

// A JSON string; a byte that is not part of valid UTF-8 becomes U+FFFD.
std::string json(const std::string& text) {
  std::string result = "\"";
  for (std::size_t at = 0; at < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      std::size_t length = utf8_length(text, at);
      result += length ? text.substr(at, length) : "\\ufffd";
      at += length ? length : 1;
      continue;
    }
    if (c == '"' || c == '\\') {
      result += '\\';
      result += static_cast<char>(c);
    } else if (c == '\n') {
      result += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      result += escape;
    } else {
      result += static_cast<char>(c);
    }
    ++at;
  }
  return result + '"';
}

std::string json_or_null(const std::string& text, bool present) {
  return present ? json(text) : "null";
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string check_json(const CaseRecord& record) {
  bool failed = record.run && !record.verdict.passed();
  std::string details;
  auto add = [&](const std::string& line) {
    details += (details.empty() ? "" : ", ") + json(line);
  };
  if (!record.run) add(record.why_not_run);
  if (failed) {
    for (const Detail& detail : record.verdict.details) add(detail.text);
    for (const std::string& note : record.notes) add(note);
  }
  const char* status = !record.run ? "not run" : failed ? "fail" : "pass";
  return "{\"name\": " + json(record.name) + ", \"status\": \"" + status +
         "\", \"kind\": " + json_or_null(kind_identifier(record.verdict.kind), failed) +
         ", \"message\": " + json_or_null(record.verdict.words, failed) + ", \"details\": [" +
         details + "], \"seconds\": " + fixed(record.yours_seconds, 3) +
         ", \"peak_mib\": " + fixed(static_cast<double>(record.yours_peak_kib) / 1024, 1) + "}";
}

class JsonReporter final : public Reporter {
 public:
  void program_end(const ProgramRun& run, const ProgramResult& result) override {
    Tally counts = tally(result);
    total_ += counts;
    std::string checks;
    for (const CaseRecord& record : result.records)
      checks += (checks.empty() ? "\n    " : ",\n    ") + check_json(record);
    if (!programs_.empty()) programs_ += ",";
    programs_ += "\n  {\"program\": " + json(run.program) +
                 ", \"passed\": " + std::to_string(counts.passed) +
                 ", \"failed\": " + std::to_string(counts.failed) +
                 ", \"not_run\": " + std::to_string(counts.not_run) +
                 ", \"error\": " + json_or_null(result.error, !result.error.empty()) +
                 ", \"checks\": [" + checks + (checks.empty() ? "]}" : "\n  ]}");
  }

  void end() override {
    std::printf("{\"programs\": [%s\n]}\n", programs_.c_str());
    std::fprintf(stderr, "%s\n", tally_line(total_).c_str());
  }

 private:
  Tally total_;
  std::string programs_;
};

}  // namespace

std::unique_ptr<Reporter> make_json_reporter() { return std::make_unique<JsonReporter>(); }
