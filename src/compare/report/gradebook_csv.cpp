#include "report/gradebook_csv.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "run/escaping.h"

namespace {

constexpr const char* record_end = "\r\n";
constexpr std::size_t field_count = 8;

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The text fields of a row: the program, the first failed check and its
// kind; the others are numbers.
bool is_text_field(std::size_t i) { return i == 0 || i == 4 || i == 5; }

// A gradebook's record: each text field as a spreadsheet cannot take it
// for a formula.
std::string gradebook_record(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += csv_field(is_text_field(i) ? inert_text(fields[i]) : fields[i]);
  }
  return line + record_end;
}

std::vector<std::string> header_fields() { return parse_csv(gradebook_header)->front(); }

bool is_count(const std::string& text) {
  return !text.empty() && text.size() <= 18 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The rows of one input, checked to be a gradebook's.
OrError<void> gradebook_rows(const GradebookFile& input,
                             std::vector<std::vector<std::string>>& rows) {
  OrError<std::vector<std::vector<std::string>>> parsed = parse_csv(input.text);
  if (!parsed) return setup_error(input.name + ": " + parsed.error().message);
  const std::vector<std::vector<std::string>>& records = *parsed;
  if (records.empty() || records.front() != header_fields())
    return setup_error(input.name + " is not a gradebook: its first line is not " +
                       gradebook_header);
  for (std::size_t i = 1; i < records.size(); ++i) {
    const std::vector<std::string>& row = records[i];
    if (row.size() == 1 && row[0].empty()) continue;  // a blank line, as an editor may leave
    bool counts =
        row.size() == field_count && is_count(row[1]) && is_count(row[2]) && is_count(row[3]);
    if (!counts || row[0].empty())
      return setup_error(input.name + ", record " + std::to_string(i + 1) +
                         ": not a gradebook row (a program, three counts and four more fields)");
    rows.push_back(row);
    for (std::size_t field = 0; field < field_count; ++field)
      if (is_text_field(field)) rows.back()[field] = text_of_inert(rows.back()[field]);
  }
  return {};
}

}  // namespace

std::string inert_text(const std::string& text) {
  bool formula =
      !text.empty() && std::string_view("=+-@\t\r'").find(text[0]) != std::string_view::npos;
  return formula ? "'" + text : text;
}

std::string text_of_inert(const std::string& field) {
  return !field.empty() && field[0] == '\'' ? field.substr(1) : field;
}

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string gradebook_csv(const std::vector<GradebookRow>& rows) {
  std::string csv = std::string(gradebook_header) + record_end;
  for (const GradebookRow& row : rows)
    csv +=
        gradebook_record({row.program, std::to_string(row.passed), std::to_string(row.failed),
                          std::to_string(row.not_run), row.first_failed_case,
                          row.first_failure_kind, fixed(row.seconds, 3), fixed(row.peak_mib, 1)});
  return csv;
}

OrError<std::vector<std::vector<std::string>>> parse_csv(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  std::size_t at = 0, line = 1;
  while (at < text.size()) {
    std::vector<std::string> fields;
    std::size_t record_line = line;
    while (true) {
      std::string field;
      if (at < text.size() && text[at] == '"') {
        ++at;
        while (true) {
          if (at >= text.size())
            return setup_error("line " + std::to_string(record_line) +
                               ": a quoted field is not closed");
          char c = text[at++];
          if (c == '"' && at < text.size() && text[at] == '"') {
            field += '"';
            ++at;
          } else if (c == '"') {
            break;
          } else {
            if (c == '\n') ++line;
            field += c;
          }
        }
        if (at < text.size() && std::string_view(",\r\n").find(text[at]) == std::string_view::npos)
          return setup_error("line " + std::to_string(line) + ": text after a closing quote");
      } else {
        std::size_t end = std::min(text.find_first_of(",\r\n", at), text.size());
        field = std::string(text.substr(at, end - at));
        at = end;
      }
      fields.push_back(std::move(field));
      if (at < text.size() && text[at] == ',') {
        ++at;
        continue;
      }
      break;
    }
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    ++line;
    records.push_back(std::move(fields));
  }
  return records;
}

OrError<std::string> merge_gradebooks(const std::vector<GradebookFile>& inputs) {
  std::vector<std::vector<std::string>> rows;
  std::map<std::string, std::string> source_of;
  for (const GradebookFile& input : inputs) {
    std::size_t first = rows.size();
    if (OrError<void> read = gradebook_rows(input, rows); !read) return read.error();
    for (std::size_t i = first; i < rows.size(); ++i) {
      auto [place, added] = source_of.emplace(rows[i][0], input.name);
      if (!added)
        return setup_error("the program " + escaped(rows[i][0]) + " is in both " + place->second +
                           " and " + input.name + ": a program must be graded in one shard only");
    }
  }
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.front() < b.front(); });
  std::string merged = std::string(gradebook_header) + record_end;
  for (const std::vector<std::string>& row : rows) merged += gradebook_record(row);
  return merged;
}
