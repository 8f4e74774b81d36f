// The gradebook of a class run: one CSV row per program (RFC 4180: fields
// quoted when they need it, records ended by CRLF; no text field a
// formula), and the merge of the gradebooks that shards of a class wrote
// on several machines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "run/error.h"

struct GradebookRow {
  std::string program;
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t not_run = 0;
  std::string first_failed_case;   // empty when nothing failed
  std::string first_failure_kind;  // the kind's stable identifier
  double seconds = 0;              // the program's wall time over its runs
  double peak_mib = 0;             // its largest peak memory
};

inline constexpr const char* gradebook_header =
    "program,passed,failed,not_run,first_failed_check,first_failure_kind,seconds,peak_mib";

// The header and one record per row, in the order given.
std::string gradebook_csv(const std::vector<GradebookRow>& rows);

// One field as RFC 4180 writes it: in double quotes, inner quotes doubled,
// when it holds a comma, a quote, a CR or an LF.
std::string csv_field(std::string_view text);

// A text field of the gradebook as written: one ' in front when it starts
// with =, +, -, @, a tab, a CR or ', which a spreadsheet would read as a
// formula (or whose ' it would drop). text_of_inert takes one ' off again.
std::string inert_text(const std::string& text);
std::string text_of_inert(const std::string& field);

// Splits CSV text into records of fields. Accepts CRLF or LF line ends and
// a missing final line end; an error that names the line on a quote that
// is not closed or stray text after a closing quote.
OrError<std::vector<std::vector<std::string>>> parse_csv(std::string_view text);

struct GradebookFile {
  std::string name;  // for messages
  std::string text;
};

// One gradebook of every row of the inputs, sorted by program. Each input
// must be a gradebook (this header, eight fields a row); a program in two
// inputs is an error, since it would be counted twice.
OrError<std::string> merge_gradebooks(const std::vector<GradebookFile>& inputs);
