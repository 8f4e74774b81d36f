#include "report.h"

#include <cstdio>

namespace {

constexpr const char* skipped_reason =
    "not run: the run stopped at the first failure (-k runs every check)";

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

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

std::vector<std::string> timing_summary(const Report& report) {
  const CheckRecord* slowest = nullptr;
  double yours_total = 0, reference_total = 0;
  for (const CheckRecord& record : report.records) {
    if (!record.run) continue;
    yours_total += record.yours_seconds;
    reference_total += record.reference_seconds;
    if (!slowest || record.yours_seconds > slowest->yours_seconds) slowest = &record;
  }
  std::vector<std::string> lines;
  if (!slowest) return lines;
  char memory[64];
  std::snprintf(memory, sizeof memory, "%.1f MB",
                static_cast<double>(report.yours_peak_kib) / 1024);
  lines.push_back("time: yours " + seconds_text(yours_total) + " in all (" +
                  seconds_text(report.yours_cpu_seconds) + " CPU, peak memory " + memory +
                  "), primesplit " + seconds_text(reference_total));
  lines.push_back("slowest check: " + slowest->name + ", yours " +
                  seconds_text(slowest->yours_seconds) + ", primesplit " +
                  seconds_text(slowest->reference_seconds));
  double reference = slowest->reference_seconds > 0.001 ? slowest->reference_seconds : 0.001;
  if (slowest->yours_seconds >= slow_floor_seconds &&
      slowest->yours_seconds > slow_ratio * reference) {
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.0f", slowest->yours_seconds / reference);
    lines.push_back("warning: on " + slowest->name + " your program was " + ratio +
                    " times slower than primesplit");
  }
  return lines;
}

void text_check(const Report& report, const CheckRecord& record) {
  if (report.progress) std::fputs(record.verdict.passed || !record.run ? "." : "F\n", stderr);
  if (!record.run || record.verdict.passed) return;
  std::string fail = report.colour ? "\033[1;31mFAIL\033[0m" : "FAIL";
  std::printf("%s %s: %s\n", fail.c_str(), record.name.c_str(), record.verdict.kind.c_str());
  for (const std::string& line : record.verdict.details) std::printf("    %s\n", line.c_str());
  for (const std::string& line : record.notes) std::printf("    %s\n", line.c_str());
}

// A check of a test set may be named anything; "#" would start a directive.
std::string tap_name(const std::string& name) {
  std::string escaped;
  for (char c : name) escaped += c == '#' ? std::string("\\#") : std::string(1, c);
  return escaped;
}

void tap_check(const Report& report, const CheckRecord& record) {
  std::size_t number = report.records.size();
  std::string name = tap_name(record.name);
  if (!record.run) {
    std::printf("ok %zu - %s # SKIP %s\n", number, name.c_str(), skipped_reason);
    return;
  }
  std::printf("%s %zu - %s\n", record.verdict.passed ? "ok" : "not ok", number, name.c_str());
  if (record.verdict.passed) return;
  std::printf("# %s\n", record.verdict.kind.c_str());
  for (const std::string& line : record.verdict.details) std::printf("#   %s\n", line.c_str());
  for (const std::string& line : record.notes) std::printf("#   %s\n", line.c_str());
}

void junit_document(const Report& report, const std::vector<std::string>& summary,
                    std::size_t failed, std::size_t skipped) {
  double total = 0;
  for (const CheckRecord& record : report.records) total += record.yours_seconds;
  std::printf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  std::printf(
      "<testsuite name=\"primesplit-compare\" tests=\"%zu\" failures=\"%zu\" errors=\"0\" "
      "skipped=\"%zu\" time=\"%.3f\">\n",
      report.records.size(), failed, skipped, total);
  std::printf("  <properties><property name=\"program\" value=\"%s\"/></properties>\n",
              xml(report.program).c_str());
  for (const CheckRecord& record : report.records) {
    std::printf("  <testcase classname=\"primesplit-compare\" name=\"%s\" time=\"%.3f\"",
                xml(record.name).c_str(), record.yours_seconds);
    if (!record.run) {
      std::printf("><skipped message=\"%s\"/></testcase>\n", xml(skipped_reason).c_str());
    } else if (record.verdict.passed) {
      std::printf("/>\n");
    } else {
      std::string body;
      for (const std::string& line : record.verdict.details) body += line + "\n";
      for (const std::string& line : record.notes) body += line + "\n";
      std::printf("><failure message=\"%s\" type=\"%s\">%s</failure></testcase>\n",
                  xml(record.verdict.kind).c_str(), xml(record.verdict.kind).c_str(),
                  xml(body).c_str());
    }
  }
  std::string out;
  for (const std::string& line : summary) out += line + "\n";
  std::printf("  <system-out>%s</system-out>\n</testsuite>\n", xml(out).c_str());
}

}  // namespace

void report_start(Report& report) {
  if (report.format == Format::tap) std::printf("1..%zu\n", report.total);
}

void report_check(Report& report, CheckRecord record) {
  report.records.push_back(std::move(record));
  const CheckRecord& added = report.records.back();
  if (report.format == Format::text) text_check(report, added);
  if (report.format == Format::tap) tap_check(report, added);
  std::fflush(stdout);
}

std::size_t report_end(Report& report) {
  std::size_t passed = 0, failed = 0, skipped = 0;
  for (const CheckRecord& record : report.records) {
    if (!record.run)
      ++skipped;
    else if (record.verdict.passed)
      ++passed;
    else
      ++failed;
  }
  std::vector<std::string> summary = timing_summary(report);
  if (skipped > 0)
    summary.push_back(std::to_string(skipped) + (skipped == 1 ? " check " : " checks ") +
                      skipped_reason);
  std::string verdict = std::to_string(passed) + " passed, " + std::to_string(failed) + " failed";
  if (report.progress) std::fputs("\n", stderr);
  if (report.format == Format::text) {
    for (const std::string& line : summary) std::printf("%s\n", line.c_str());
    std::printf("%s\n", verdict.c_str());
  }
  if (report.format == Format::tap) {
    for (const std::string& line : summary) std::printf("# %s\n", line.c_str());
    std::printf("# %s\n", verdict.c_str());
  }
  if (report.format == Format::junit) {
    summary.push_back(verdict);
    junit_document(report, summary, failed, skipped);
    std::fprintf(stderr, "%s\n", verdict.c_str());
  }
  return failed;
}

void report_abort(Report& report, const std::string& message) {
  if (report.progress) std::fputs("\n", stderr);
  if (report.format == Format::tap) std::printf("Bail out! %s\n", message.c_str());
}
