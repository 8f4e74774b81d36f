// Looks for the smallest input that still fails the way a case first
// failed, so that a student sees the one number that shows the bug.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// What one try of a smaller input came to.
enum class Trial {
  fails_the_same_way,
  does_not,
  stop,  // the run must end now: Ctrl-C, or a set-up error the caller keeps
};

struct ShrinkBudget {
  int runs = 200;       // tries at most
  double seconds = 30;  // wall time at most, the tries' included
};

enum class ShrinkEnd { done, run_limit, time_limit, stopped };

struct Shrunk {
  std::string input;  // the smallest failing input found; the given one if none
  std::size_t numbers_before = 0;
  std::size_t numbers_after = 0;
  int runs = 0;
  ShrinkEnd end = ShrinkEnd::done;
};

// The lines of an input before the line of zeros that ends it (all of them
// when there is none), as a student counts the numbers it holds.
std::size_t count_numbers(const std::string& input);

// try_input(candidate, seconds_left) tells whether candidate fails the same
// way; seconds_left is what remains of the budget, to cap the try's run.
using TryInput = std::function<Trial(const std::string& candidate, double seconds_left)>;
using Clock = std::function<double()>;  // seconds, from any start

// Removes numbers first, ddmin-style, but never the line of zeros that ends
// the input, what follows it, or the first line that breaks an input rule.
// Then, if shorten, shortens each number left to the shortest prefix that
// still fails, never to a line of zeros.
Shrunk shrink(const std::string& input, bool shorten, const TryInput& try_input,
              const ShrinkBudget& budget, const Clock& now);

// The same on the steady clock.
Shrunk shrink(const std::string& input, bool shorten, const TryInput& try_input,
              const ShrinkBudget& budget = {});

// What a student reads about it: "shrunk from 6 numbers to 1, ..." and the
// lines of the input found (the first twelve), or that none was smaller;
// and whether the search stopped early, at which limit.
std::vector<std::string> shrink_notes(const std::string& original, const Shrunk& shrunk,
                                      const ShrinkBudget& budget);
