#include "cli/worker_wire.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Each field is its length in decimal, a colon and its bytes.
class Writer {
 public:
  void text(const std::string& value) { bytes_ += std::to_string(value.size()) + ':' + value; }
  void number(double value) {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.17g", value);  // exact, read back with strtod
    text(digits);
  }
  void count(std::size_t value) { text(std::to_string(value)); }
  std::string bytes() && { return std::move(bytes_); }

 private:
  std::string bytes_;
};

class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}

  bool text(std::string& value) {
    std::size_t colon = bytes_.find(':', at_);
    if (colon == std::string::npos || colon == at_ || colon - at_ > 19) return false;
    std::size_t length = 0;
    for (std::size_t i = at_; i < colon; ++i) {
      if (bytes_[i] < '0' || bytes_[i] > '9') return false;
      length = length * 10 + static_cast<std::size_t>(bytes_[i] - '0');
    }
    if (length > bytes_.size() - colon - 1) return false;
    value = bytes_.substr(colon + 1, length);
    at_ = colon + 1 + length;
    return true;
  }

  bool number(double& value) {
    std::string digits;
    if (!text(digits) || digits.empty()) return false;
    char* end = nullptr;
    value = std::strtod(digits.c_str(), &end);
    return *end == '\0';
  }

  bool count(std::size_t& value, std::size_t most) {
    double number_read = 0;
    if (!number(number_read) || number_read < 0 || number_read > static_cast<double>(most) ||
        number_read != static_cast<double>(static_cast<std::size_t>(number_read)))
      return false;
    value = static_cast<std::size_t>(number_read);
    return true;
  }

  bool at_end() const { return at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
};

constexpr std::size_t most_items = 1u << 30;
constexpr std::size_t most_kib = std::size_t{1} << 50;

void write_record(Writer& out, const CaseRecord& record) {
  out.text(record.name);
  out.count(record.run ? 1 : 0);
  out.count(record.too_busy ? 1 : 0);
  out.text(record.why_not_run);
  out.count(static_cast<std::size_t>(record.verdict.kind));
  out.text(record.verdict.words);
  out.count(record.verdict.details.size());
  for (const Detail& detail : record.verdict.details) {
    out.text(detail.text);
    out.count(static_cast<std::size_t>(detail.tone));
  }
  out.count(record.notes.size());
  for (const std::string& note : record.notes) out.text(note);
  out.number(record.yours_seconds);
  out.number(record.reference_seconds);
  out.count(static_cast<std::size_t>(record.yours_peak_kib));
}

bool read_record(Reader& in, CaseRecord& record) {
  std::size_t run = 0, too_busy = 0, kind = 0, details = 0, notes = 0, peak = 0;
  if (!in.text(record.name) || !in.count(run, 1) || !in.count(too_busy, 1) ||
      !in.text(record.why_not_run) || !in.count(kind, most_items) ||
      !in.text(record.verdict.words) || !in.count(details, most_items))
    return false;
  record.run = run == 1;
  record.too_busy = too_busy == 1;
  record.verdict.kind = static_cast<Kind>(kind);
  if (std::string(kind_identifier(record.verdict.kind)) == "unknown") return false;
  for (std::size_t i = 0; i < details; ++i) {
    Detail detail;
    std::size_t tone = 0;
    if (!in.text(detail.text) || !in.count(tone, static_cast<std::size_t>(Tone::marker)))
      return false;
    detail.tone = static_cast<Tone>(tone);
    record.verdict.details.push_back(std::move(detail));
  }
  if (!in.count(notes, most_items)) return false;
  record.notes.resize(notes);
  for (std::string& note : record.notes)
    if (!in.text(note)) return false;
  if (!in.number(record.yours_seconds) || !in.number(record.reference_seconds) ||
      !in.count(peak, most_kib))
    return false;
  record.yours_peak_kib = static_cast<long>(peak);
  return true;
}

}  // namespace

std::string encode_result(const ProgramResult& result) {
  Writer out;
  out.text(result.error);
  out.number(result.yours_cpu_seconds);
  out.count(static_cast<std::size_t>(result.yours_peak_kib));
  out.count(result.records.size());
  for (const CaseRecord& record : result.records) write_record(out, record);
  return std::move(out).bytes();
}

bool decode_result(const std::string& bytes, ProgramResult& result) {
  Reader in(bytes);
  std::size_t peak = 0, records = 0;
  if (!in.text(result.error) || !in.number(result.yours_cpu_seconds) || !in.count(peak, most_kib) ||
      !in.count(records, most_items))
    return false;
  result.yours_peak_kib = static_cast<long>(peak);
  for (std::size_t i = 0; i < records; ++i) {
    CaseRecord record;
    if (!read_record(in, record)) return false;
    result.records.push_back(std::move(record));
  }
  return in.at_end();
}
