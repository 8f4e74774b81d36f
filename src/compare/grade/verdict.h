// What a case's run came to: a kind, with a stable identifier for
// machine-read reports, and the words and lines that tell a student why.
#pragma once

#include <string>
#include <vector>

enum class Kind {
  passed,
  wrong_output,
  should_have_rejected,
  rejected_valid_input,
  wrong_exit_status,
  crashed,
  address_sanitizer,
  timed_out,
  printed_too_much,
  memory_limit,
  crlf_output,
  wrong_error_message,
  task_limit,
};

// Snake-case ASCII that never changes ("wrong_output"), for CSV, JSON and
// JUnit's type=.
const char* kind_identifier(Kind kind);

// How a renderer that can show colour shows a line; the others ignore it.
enum class Tone { plain, expected, yours, marker };

struct Detail {
  std::string text;  // a tone covers the text after its leading spaces
  Tone tone = Tone::plain;
};

struct Verdict {
  Kind kind = Kind::passed;
  std::string words;            // "crashed with segmentation fault (SIGSEGV)"
  std::vector<Detail> details;  // lines that show it
  bool passed() const { return kind == Kind::passed; }
};
