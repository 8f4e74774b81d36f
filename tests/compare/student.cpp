// A student's program with one typical bug, named by student_bug. It is
// primesplit (the copy in reference/ beside it, run through the test kit's
// runner) with its input, output or exit status changed the way that bug
// changes them, so each fixture fails on exactly that bug.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "child_process.h"
#include "status.h"
#ifdef STUDENT_STANDALONE
#include "in_process.h"
#include "solver.h"
#endif

// The bug: each fixture's own one-line source defines it, so that this
// file is compiled once for all of them.
extern const char student_bug[];

namespace {

const std::string bug = student_bug;

std::string read_all(int fd) {
  std::string data;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<size_t>(got));
  return data;
}

void write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t put = write(fd, data.data() + done, data.size() - done);
    if (put <= 0) std::exit(1);
    done += static_cast<size_t>(put);
  }
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// It prints the number it parsed, not the line it read: "cisla 7" for 007.
std::string drop_leading_zeros(std::string out) {
  const std::string header = "cisla ";
  for (size_t at = out.find(header); at != std::string::npos; at = out.find(header, at + 1)) {
    size_t digits = at + header.size();
    while (out[digits] == '0' && out[digits + 1] >= '0' && out[digits + 1] <= '9')
      out.erase(digits, 1);
  }
  return out;
}

bool has_line_longer_than(const std::string& input, size_t length) {
  size_t start = 0;
  while (start < input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    if (end - start > length) return true;
    start = end + 1;
  }
  return false;
}

// Its buffer holds 99 digits and the '\0': a 100-digit line is refused.
std::string refuse_100_digits(std::string input) {
  size_t start = 0;
  while (start < input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    if (end - start == 100) return input.substr(0, start) + "x\n";
    start = end + 1;
  }
  return input;
}

// The input with edit applied to each of its lines, the newlines kept.
template <typename Edit>
std::string edit_lines(const std::string& input, Edit edit) {
  std::string result;
  size_t start = 0;
  while (start < input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    result += edit(input.substr(start, end - start));
    if (end < input.size()) result += '\n';
    start = end + 1;
  }
  return result;
}

bool only_digits(const std::string& line) {
  return !line.empty() && line.find_first_not_of("0123456789") == std::string::npos;
}

// Tabs, vertical tabs and form feeds are skipped as if they were not there.
std::string without_tabs_and_feeds(std::string input) {
  for (char c : {'\t', '\v', '\f'}) input = replace_all(input, std::string(1, c), "");
  return input;
}

// A line of zeros ends the input at any length: it checks for zeros first.
std::string long_zero_lines_end(const std::string& input) {
  return edit_lines(input, [](const std::string& line) {
    return line.size() > 100 && line.find_first_not_of('0') == std::string::npos ? "0" : line;
  });
}

// Numbers of up to digits digits are kept in an Unsigned, which wraps;
// longer ones go to the digit array, as they should.
template <typename Unsigned>
std::string wrapped_numbers(const std::string& input, size_t digits) {
  return edit_lines(input, [digits](const std::string& line) {
    if (!only_digits(line) || line.size() > digits) return line;
    Unsigned value = 0;
    for (char c : line) value = static_cast<Unsigned>(value * 10u + static_cast<Unsigned>(c - '0'));
    std::string exact = line.substr(std::min(line.find_first_not_of('0'), line.size() - 1));
    std::string kept = std::to_string(value);
    return kept == exact ? line : kept;
  });
}

// Its array holds 24 factors: the others are lost, the tail is kept.
std::string at_most_24_factors(const std::string& out) {
  return edit_lines(out, [](const std::string& line) {
    if (line.rfind("Prvociselny", 0) == 0) return line;
    size_t tail = line.rfind("1 x ", 0) == 0 ? 0 : line.find(" x 1 x ");
    std::string factors = line.substr(0, tail), kept;
    size_t start = 0;
    for (int count = 0; count < 24 && start < factors.size(); ++count) {
      size_t end = std::min(factors.find(" x ", start), factors.size());
      kept += (count > 0 ? " x " : "") + factors.substr(start, end - start);
      start = end + 3;
    }
    return kept + (tail == std::string::npos ? "" : line.substr(tail));
  });
}

// It reads every line before it starts, the lines after the zero too, and
// rejects the whole input for a line there that is no number.
bool bad_line_after_zero(const std::string& input) {
  bool after_zero = false, bad = false;
  edit_lines(input, [&](const std::string& line) {
    bad = bad || (after_zero && !only_digits(line));
    after_zero =
        after_zero || (only_digits(line) && line.find_first_not_of('0') == std::string::npos);
    return line;
  });
  return bad;
}

// The input up to its first line of 100 digits or more, on which it works
// for ever; closed with a zero line, so the reports before it are made.
std::string before_long_line(const std::string& input, bool& cut) {
  size_t start = 0;
  while (start < input.size()) {
    size_t end = std::min(input.find('\n', start), input.size());
    if (end - start >= 100) {
      cut = true;
      return input.substr(0, start) + "0\n";
    }
    start = end + 1;
  }
  return input;
}

// Room for 100 digits, none for the '\0' after them.
void copy_line_with_terminator(const std::string& input) {
  char* line = new char[100];
  std::memcpy(line, input.c_str(), input.find('\n') + 1);
  line[input.find('\n')] = '\0';
  std::printf("%s\n", line);
  delete[] line;
}

[[noreturn]] void sleep_forever_ignoring_sigterm() {
  std::signal(SIGTERM, SIG_IGN);
  pid_t child = fork();  // inherits the ignored SIGTERM, and stays behind
  const char* dir = std::getenv("STUDENT_PID_DIR");
  if (child > 0 && dir) {
    std::string path = std::string(dir) + "/" + std::to_string(getpid());
    if (FILE* file = std::fopen((path + ".tmp").c_str(), "w")) {
      std::fprintf(file, "%d\n%d\n", static_cast<int>(getpid()), static_cast<int>(child));
      std::fclose(file);
      std::rename((path + ".tmp").c_str(), path.c_str());
    }
  }
  for (;;) pause();
}

}  // namespace

int main(int, char** argv) {
  // In reference/ beside this program: inside the sandbox, the build tree is
  // not there.
  std::string reference = argv[0];
  reference = reference.substr(0, reference.rfind('/') + 1) + "reference/primesplit";
  std::string input = read_all(0);
  if (bug == "ignores_sigterm") sleep_forever_ignoring_sigterm();
  if (bug == "prints_forever")
    for (;;) std::fputs("Prvociselny rozklad cisla 1 je:\n", stdout);
  if (bug == "segfault" && has_line_longer_than(input, 20)) std::raise(SIGSEGV);
  if (bug == "slow" && input == "1\n0\n") usleep(200000);
  if (bug == "heap_overflow" && has_line_longer_than(input, 99)) copy_line_with_terminator(input);
  if (bug == "trailing_space") input = replace_all(input, " \n", "\n");
  if (bug == "empty_line_ends") {
    size_t empty = input.find("\n\n");
    if (empty != std::string::npos) input = input.substr(0, empty + 1) + "0\n";
  }
  if (bug == "rejects_100_digits") input = refuse_100_digits(input);
  if (bug == "skips_tabs") input = without_tabs_and_feeds(input);
  if (bug == "long_zero_line_ends") input = long_zero_lines_end(input);
  if (bug == "uint32_up_to_10_digits") input = wrapped_numbers<uint32_t>(input, 10);
  if (bug == "uint64_up_to_20_digits") input = wrapped_numbers<uint64_t>(input, 20);
  bool stuck = false;
  if (bug == "slow_on_100_digits") input = before_long_line(input, stuck);

#ifdef STUDENT_STANDALONE
  // primesplit's solver built in, for a sandbox that shows this file alone.
  primesplit::CapturedRun solved = primesplit::run_captured(primesplit::solve_optional, input);
  ChildRun answer{solved.out, solved.err, solved.status, 0, 0, 0};
#else
  ChildRun answer = run_child(reference, {reference}, input);
#endif
  if (bug == "leading_zeros") answer.out = drop_leading_zeros(answer.out);
  if (bug == "at_most_24_factors") answer.out = at_most_24_factors(answer.out);
  if (bug == "one_empty_line") answer.out = replace_all(answer.out, "je:\n1\n", "je:\n\n");
  if (bug == "crlf_output") answer.out = replace_all(answer.out, "\n", "\r\n");
  if (bug == "nul_output") answer.out = replace_all(answer.out, "\n", std::string("\0\n", 2));
  if (bug == "wrong_status" && answer.status == primesplit::status::invalid_input)
    answer.status = primesplit::status::write_failed;
  if (bug == "trailing_space_output")
    answer.out = edit_lines(answer.out, [](const std::string& line) {
      return line.rfind("Prvociselny", 0) == 0 ? line : line + " ";
    });
  if (bug == "no_final_newline" && !answer.out.empty()) answer.out.pop_back();
  if (bug == "reads_past_zero" && bad_line_after_zero(input)) {
    answer.out.clear();
    answer.err = "Error: Chybny vstup!\n";
    answer.status = primesplit::status::invalid_input;
  }
  if (bug == "error_on_stdout") {
    answer.out += answer.err;
    answer.err.clear();
  }
  write_all(1, answer.out);
  write_all(2, answer.err);
  if (stuck || (bug == "hangs_at_zero" && answer.status == 0))
    for (;;) pause();
  return answer.status;
}
