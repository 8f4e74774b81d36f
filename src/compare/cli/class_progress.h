// A class run's progress on a terminal: one line on standard error,
// rewritten in place as programs are graded ("graded 37 of 200 programs,
// 3 failing, 1 not graded, about 2 min left"), taken away while the report
// writes and at the end. Shown only when standard error is a terminal, so
// never in a file or a pipe.
#pragma once

#include <cstddef>
#include <string>

// The line for so many programs graded of total, after seconds.
std::string progress_line(std::size_t graded, std::size_t total, std::size_t failing,
                          std::size_t not_graded, double seconds);

class ClassProgress {
 public:
  ClassProgress(std::size_t total, bool shown);
  ~ClassProgress() { hide(); }
  ClassProgress(const ClassProgress&) = delete;
  ClassProgress& operator=(const ClassProgress&) = delete;

  // A program's worker has ended.
  void graded(bool failing, bool not_graded);
  // Around the report's own lines: the line away, then back.
  void hide();
  void show();

 private:
  std::size_t total_, graded_ = 0, failing_ = 0, not_graded_ = 0;
  bool shown_;
  bool on_screen_ = false;
  double start_;
};
