#include "cli/class_progress.h"

#include <cstdio>
#include <ctime>

namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The time left at the pace so far, rounded as a person would say it.
std::string time_left(double seconds) {
  if (seconds < 60) return "about " + std::to_string(static_cast<long>(seconds + 0.5)) + " s left";
  return "about " + std::to_string(static_cast<long>(seconds / 60 + 0.5)) + " min left";
}

}  // namespace

std::string progress_line(std::size_t graded, std::size_t total, std::size_t failing,
                          std::size_t not_graded, double seconds) {
  std::string line = "graded " + std::to_string(graded) + " of " +
                     plural(total, "program", "programs") + ", " + std::to_string(failing) +
                     " failing, " + std::to_string(not_graded) + " not graded";
  if (graded > 0 && graded < total)
    line += ", " +
            time_left(seconds / static_cast<double>(graded) * static_cast<double>(total - graded));
  return line;
}

ClassProgress::ClassProgress(std::size_t total, bool shown)
    : total_(total), shown_(shown), start_(now()) {
  show();
}

void ClassProgress::graded(bool failing, bool not_graded) {
  ++graded_;
  failing_ += failing;
  not_graded_ += not_graded;
  show();
}

// \r to the start of the line, ESC [ K erases to its end.
void ClassProgress::hide() {
  if (!on_screen_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  on_screen_ = false;
}

void ClassProgress::show() {
  if (!shown_) return;
  std::fflush(stdout);  // the report's lines first, whole
  std::string line = progress_line(graded_, total_, failing_, not_graded_, now() - start_);
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
  on_screen_ = true;
}
