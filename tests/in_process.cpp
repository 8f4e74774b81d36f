#include "in_process.h"

#include <cstdio>
#include <cstdlib>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#endif

#include "digits.h"

namespace primesplit {
namespace {

// A failure of the kit itself: no test result would mean anything.
void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "test kit: %s\n", what);
  std::abort();
}

std::string contents(std::FILE* file) {
  require(std::fflush(file) == 0 && std::fseek(file, 0, SEEK_SET) == 0, "rewind a capture");
  std::string text;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    text.append(chunk, got);
  return text;
}

#ifndef _WIN32
std::FILE* scratch_file() { return std::tmpfile(); }

// The code under test uses the standard streams by name. Pointing the names
// at other streams for one call leaves the descriptors, and so libFuzzer's
// and the sanitizers' own reports, alone.
void point_stdin_at(std::FILE* file) { stdin = file; }

struct Redirection {
  std::FILE* out;
  std::FILE* err;
};

Redirection redirect_output(std::FILE* out, std::FILE* err) {
  const Redirection previous = {stdout, stderr};
  stdout = out;
  stderr = err;
  return previous;
}

void restore_output(const Redirection& previous) {
  stdout = previous.out;
  stderr = previous.err;
}
#else
// tmpfile() here names its files from a counter of each process's own, in
// the drive's root, so test processes run in parallel collide. A name with
// the process's id does not; "D" deletes the file when it is closed.
std::FILE* scratch_file() {
  static int serial = 0;
  const char* dir = std::getenv("TEMP");
  char name[1024];
  std::snprintf(name, sizeof name, "%s\\primesplit-test-%d-%d", dir != nullptr ? dir : ".",
                _getpid(), serial++);
  return std::fopen(name, "w+bD");
}

// The standard streams cannot be reassigned here; their descriptors are
// redirected instead.
void point_stdin_at(std::FILE* file) {
  require(_dup2(_fileno(file), 0) == 0, "redirect standard input");
  std::clearerr(stdin);
  require(std::fseek(stdin, 0, SEEK_SET) == 0, "rewind standard input");
}

struct Redirection {
  int out;
  int err;
};

Redirection redirect_output(std::FILE* out, std::FILE* err) {
  std::fflush(stdout);
  std::fflush(stderr);
  const Redirection previous = {_dup(1), _dup(2)};
  require(_dup2(_fileno(out), 1) == 0 && _dup2(_fileno(err), 2) == 0, "redirect output");
  return previous;
}

void restore_output(const Redirection& previous) {
  std::fflush(stdout);
  std::fflush(stderr);
  _dup2(previous.out, 1);
  _dup2(previous.err, 2);
  _close(previous.out);
  _close(previous.err);
}
#endif

}  // namespace

void use_as_stdin(std::string_view input) {
  // A new file each time: truncating one that stdio still buffers is not
  // portable. The previous one is closed once stdin no longer uses it.
  static std::FILE* current = nullptr;
  std::FILE* file = scratch_file();
  require(file != nullptr, "create a file for standard input");
  require(std::fwrite(input.data(), 1, input.size(), file) == input.size() &&
              std::fflush(file) == 0 && std::fseek(file, 0, SEEK_SET) == 0,
          "fill the file for standard input");
  point_stdin_at(file);
  if (current != nullptr) std::fclose(current);
  current = file;
}

CapturedRun run_captured(const std::function<int()>& body, std::string_view input) {
  use_as_stdin(input);
  std::FILE* out = scratch_file();
  std::FILE* err = scratch_file();
  require(out != nullptr && err != nullptr, "create files for the captured output");
  const Redirection previous = redirect_output(out, err);
  const int status = body();
  restore_output(previous);
  CapturedRun run{status, contents(out), contents(err)};
  std::fclose(out);
  std::fclose(err);
  return run;
}

std::string shown(const int* digits) {
  std::string text;
  for (int i = digit_count - 1; i >= 0; --i) text += static_cast<char>('0' + digits[i]);
  return text;
}

bool has_tail(std::string_view reports) {
  return reports.find("\n1 x ") != std::string_view::npos ||
         reports.find(" x 1 x ") != std::string_view::npos;
}

}  // namespace primesplit
