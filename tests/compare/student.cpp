// A student's program with one typical bug, named by STUDENT_BUG. It is
// primesplit (the copy beside it, run through the test kit's runner) with its input,
// output or exit status changed the way that bug changes them, so each
// fixture fails on exactly that bug.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "child_process.h"
#include "status.h"

namespace {

const std::string bug = STUDENT_BUG;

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
  // Beside this program: inside the sandbox, the build tree is not there.
  std::string reference = argv[0];
  reference = reference.substr(0, reference.rfind('/') + 1) + "primesplit";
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

  ChildRun answer = run_child(reference, {reference}, input);
  if (bug == "leading_zeros") answer.out = drop_leading_zeros(answer.out);
  if (bug == "one_empty_line") answer.out = replace_all(answer.out, "je:\n1\n", "je:\n\n");
  if (bug == "crlf_output") answer.out = replace_all(answer.out, "\n", "\r\n");
  if (bug == "nul_output") answer.out = replace_all(answer.out, "\n", std::string("\0\n", 2));
  if (bug == "wrong_status" && answer.status == primesplit::status::invalid_input)
    answer.status = primesplit::status::write_failed;
  if (bug == "error_on_stdout") {
    answer.out += answer.err;
    answer.err.clear();
  }
  write_all(1, answer.out);
  write_all(2, answer.err);
  return answer.status;
}
