#include "report/reporter.h"

#include <algorithm>
#include <cstdio>

#include "grade/wording.h"

namespace {

// The warning for a check that used more than half of the time limit: a
// slower machine, or a busier one, may run out of time on it. A check that
// timed out has failed already.
std::vector<std::string> slow_check_warning(const ProgramRun& run, const ProgramResult& result) {
  const CaseRecord* slowest = nullptr;
  for (const CaseRecord& record : result.records)
    if (record.run && record.verdict.kind != Kind::timed_out &&
        (!slowest || record.yours_seconds > slowest->yours_seconds))
      slowest = &record;
  if (!slowest || run.limit_seconds <= 0 ||
      slowest->yours_seconds <= slow_share * run.limit_seconds)
    return {};
  char limit[48];
  std::snprintf(limit, sizeof limit, "%g s", run.limit_seconds);
  return {"warning: on " + slowest->name + " your program took " +
          seconds_text(slowest->yours_seconds) + ", more than half of the time limit of " + limit +
          " (-t), with " + seconds_text(run.limit_seconds - slowest->yours_seconds) +
          " to spare: a slower machine may run out of time"};
}

std::vector<std::string> timing_lines(const ProgramRun& run, const ProgramResult& result) {
  const CaseRecord* slowest = nullptr;
  double yours_total = 0, reference_total = 0;
  for (const CaseRecord& record : result.records) {
    if (!record.run) continue;
    yours_total += record.yours_seconds;
    reference_total += record.reference_seconds;
    if (!slowest || record.yours_seconds > slowest->yours_seconds) slowest = &record;
  }
  std::vector<std::string> lines;
  if (!slowest) return lines;
  char memory[64];
  std::snprintf(memory, sizeof memory, "%.1f MB",
                static_cast<double>(result.yours_peak_kib) / 1024);
  lines.push_back("time: yours " + seconds_text(yours_total) + " in all (" +
                  seconds_text(result.yours_cpu_seconds) + " CPU, peak memory " + memory +
                  "), primesplit " + seconds_text(reference_total));
  lines.push_back("slowest check: " + slowest->name + ", yours " +
                  seconds_text(slowest->yours_seconds) + ", primesplit " +
                  seconds_text(slowest->reference_seconds));
  for (std::string& line : slow_check_warning(run, result)) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

std::vector<std::string> summary_lines(const ProgramRun& run, const ProgramResult& result) {
  std::vector<std::string> lines = timing_lines(run, result);
  // Those the machine was too busy for, then the rest, each with the
  // first one's reason.
  for (bool busy : {true, false}) {
    auto not_run = [busy](const CaseRecord& record) {
      return !record.run && record.too_busy == busy;
    };
    auto count = static_cast<std::size_t>(
        std::count_if(result.records.begin(), result.records.end(), not_run));
    if (count == 0) continue;
    auto first = std::find_if(result.records.begin(), result.records.end(), not_run);
    lines.push_back(std::to_string(count) + (count == 1 ? " check " : " checks ") +
                    first->why_not_run);
  }
  return lines;
}

std::size_t utf8_length(const std::string& text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  std::size_t length = lead >= 0xf0 && lead <= 0xf4 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
  if (lead >= 0xf5 || length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
  unsigned char second = byte(at + 1);
  if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second >= 0xa0) ||
      (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second >= 0x90))
    return 0;  // overlong, a surrogate, or above U+10FFFF
  return length;
}

std::string tally_line(const Tally& counts) {
  return std::to_string(counts.passed) + " passed, " + std::to_string(counts.failed) + " failed";
}

std::unique_ptr<Reporter> make_reporter(const ReportSettings& settings) {
  switch (settings.format) {
    case Format::tap:
      return make_tap_reporter();
    case Format::junit:
      return make_junit_reporter(settings.several);
    case Format::json:
      return make_json_reporter();
    case Format::text:
      break;
  }
  return settings.several ? make_class_text_reporter() : make_text_reporter(settings);
}

namespace {

class TeeReporter final : public Reporter {
 public:
  explicit TeeReporter(std::vector<Reporter*> reporters) : reporters_(std::move(reporters)) {}
  void start() override {
    for (Reporter* reporter : reporters_) reporter->start();
  }
  void program_begin(const ProgramRun& run) override {
    for (Reporter* reporter : reporters_) reporter->program_begin(run);
  }
  void case_graded(const CaseRecord& record, std::size_t number) override {
    for (Reporter* reporter : reporters_) reporter->case_graded(record, number);
  }
  void program_end(const ProgramRun& run, const ProgramResult& result) override {
    for (Reporter* reporter : reporters_) reporter->program_end(run, result);
  }
  void end() override {
    for (Reporter* reporter : reporters_) reporter->end();
  }
  void abort(const std::string& message) override {
    for (Reporter* reporter : reporters_) reporter->abort(message);
  }

 private:
  std::vector<Reporter*> reporters_;
};

}  // namespace

std::unique_ptr<Reporter> make_tee_reporter(std::vector<Reporter*> reporters) {
  return std::make_unique<TeeReporter>(std::move(reporters));
}
