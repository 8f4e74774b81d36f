#include "grade/shrink.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "grade/input_rules.h"
#include "grade/wording.h"

namespace {

// The shrunk input is shown whole up to this many lines.
constexpr std::size_t shown_lines = 12;

std::size_t terminator_index(const std::vector<InputLine>& lines) {
  std::size_t i = 0;
  while (i < lines.size() && !is_zero_line(lines[i])) ++i;
  return i;
}

// The lines no candidate drops: the first that breaks a rule before the
// terminator, the terminator and all after it.
std::vector<bool> kept_lines(const std::vector<InputLine>& lines) {
  std::size_t terminator = terminator_index(lines);
  std::vector<bool> keep(lines.size(), false);
  for (std::size_t i = terminator; i < lines.size(); ++i) keep[i] = true;
  for (std::size_t i = 0; i < terminator; ++i)
    if (!is_number_line(lines[i])) {
      keep[i] = true;
      break;
    }
  return keep;
}

// Splits units into n runs as even as can be.
std::vector<std::vector<std::size_t>> chunks(const std::vector<std::size_t>& units, std::size_t n) {
  std::vector<std::vector<std::size_t>> result;
  std::size_t start = 0;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t end = (k + 1) * units.size() / n;
    result.emplace_back(units.begin() + static_cast<std::ptrdiff_t>(start),
                        units.begin() + static_cast<std::ptrdiff_t>(end));
    start = end;
  }
  return result;
}

std::vector<std::size_t> without(const std::vector<std::size_t>& units,
                                 const std::vector<std::size_t>& chunk) {
  std::vector<std::size_t> rest;
  for (std::size_t unit : units)
    if (std::find(chunk.begin(), chunk.end(), unit) == chunk.end()) rest.push_back(unit);
  return rest;
}

class Search {
 public:
  Search(std::vector<InputLine> lines, const TryInput& try_input, const ShrinkBudget& budget,
         const Clock& now)
      : lines_(std::move(lines)),
        keep_(kept_lines(lines_)),
        try_input_(try_input),
        budget_(budget),
        now_(now),
        start_(now()) {}

  std::vector<std::size_t> removable() const {
    std::vector<std::size_t> units;
    for (std::size_t i = 0; i < lines_.size(); ++i)
      if (!keep_[i]) units.push_back(i);
    return units;
  }

  // The input of the kept lines and these, in their order.
  std::string input(const std::vector<std::size_t>& units) const {
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (!keep_[i] && std::find(units.begin(), units.end(), i) == units.end()) continue;
      text += lines_[i].text;
      if (lines_[i].newline) text += '\n';
    }
    return text;
  }

  // Whether units alone (with the kept lines) fail the same way; false,
  // without a try, once the budget is spent.
  bool fails(const std::vector<std::size_t>& units) {
    std::string candidate = input(units);
    if (auto earlier = tried_.find(candidate); earlier != tried_.end()) return earlier->second;
    if (over()) return false;
    double left = budget_.seconds - (now_() - start_);
    if (runs_ >= budget_.runs) end_ = ShrinkEnd::run_limit;
    if (left <= 0) end_ = ShrinkEnd::time_limit;
    if (over()) return false;
    ++runs_;
    Trial trial = try_input_(candidate, left);
    if (trial == Trial::stop) end_ = ShrinkEnd::stopped;
    return tried_[candidate] = trial == Trial::fails_the_same_way;
  }

  // Line i cut to its shortest prefix that still fails and is no line of
  // zeros; the prefixes are searched by halving.
  void shorten(std::size_t i, const std::vector<std::size_t>& units) {
    InputLine original = lines_[i];
    std::size_t low = 1, high = original.text.size();
    while (low < high && !over()) {
      std::size_t middle = (low + high) / 2;
      lines_[i].text = original.text.substr(0, middle);
      if (!is_zero_line(lines_[i]) && fails(units))
        high = middle;
      else
        low = middle + 1;
    }
    lines_[i].text = original.text.substr(0, high);
  }

  bool is_number_line(std::size_t i) const { return ::is_number_line(lines_[i]); }
  bool over() const { return end_ != ShrinkEnd::done; }
  int runs() const { return runs_; }
  ShrinkEnd end() const { return end_; }

 private:
  std::vector<InputLine> lines_;
  std::vector<bool> keep_;
  const TryInput& try_input_;
  ShrinkBudget budget_;
  const Clock& now_;
  double start_;
  int runs_ = 0;
  ShrinkEnd end_ = ShrinkEnd::done;
  std::map<std::string, bool> tried_;  // each candidate is tried once
};

// ddmin: a chunk alone, then all but a chunk, at ever finer chunks.
std::vector<std::size_t> fewest_units(Search& search, std::vector<std::size_t> units) {
  if (!units.empty() && search.fails({})) return {};
  std::size_t n = 2;
  while (units.size() >= 2 && !search.over()) {
    std::vector<std::vector<std::size_t>> parts = chunks(units, n);
    bool reduced = false;
    for (const std::vector<std::size_t>& part : parts)
      if (search.fails(part)) {
        units = part;
        n = 2;
        reduced = true;
        break;
      }
    for (std::size_t k = 0; !reduced && n > 2 && k < parts.size(); ++k) {
      std::vector<std::size_t> rest = without(units, parts[k]);
      if (search.fails(rest)) {
        units = rest;
        n = std::max<std::size_t>(n - 1, 2);
        reduced = true;
      }
    }
    if (reduced) continue;
    if (n >= units.size()) break;
    n = std::min(n * 2, units.size());
  }
  return units;
}

}  // namespace

std::size_t count_numbers(const std::string& input) { return terminator_index(split_lines(input)); }

Shrunk shrink(const std::string& input, bool shorten, const TryInput& try_input,
              const ShrinkBudget& budget, const Clock& now) {
  Search search(split_lines(input), try_input, budget, now);
  std::vector<std::size_t> units = fewest_units(search, search.removable());
  if (shorten)
    for (std::size_t i : units)
      if (search.is_number_line(i)) search.shorten(i, units);
  Shrunk shrunk;
  shrunk.input = search.input(units);
  shrunk.numbers_before = count_numbers(input);
  shrunk.numbers_after = count_numbers(shrunk.input);
  shrunk.runs = search.runs();
  shrunk.end = search.end();
  return shrunk;
}

Shrunk shrink(const std::string& input, bool shorten, const TryInput& try_input,
              const ShrinkBudget& budget) {
  const auto start = std::chrono::steady_clock::now();
  Clock steady = [start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  return shrink(input, shorten, try_input, budget, steady);
}

std::vector<std::string> shrink_notes(const std::string& original, const Shrunk& shrunk,
                                      const ShrinkBudget& budget) {
  std::vector<std::string> notes;
  if (shrunk.input == original) {
    notes.push_back("no smaller input found fails the same way");
  } else {
    notes.push_back("shrunk from " + plural(shrunk.numbers_before, "number") + " to " +
                    std::to_string(shrunk.numbers_after) +
                    ", the smallest input found that still fails the same way:");
    std::vector<InputLine> lines = split_lines(shrunk.input);
    for (std::size_t i = 0; i < lines.size() && i < shown_lines; ++i)
      notes.push_back("  " + quoted(lines[i].text));
    if (lines.size() > shown_lines)
      notes.push_back("  ... (" + plural(lines.size() - shown_lines, "more line") + ")");
  }
  if (shrunk.end == ShrinkEnd::run_limit)
    notes.push_back("shrinking stopped early, at its limit of " + std::to_string(budget.runs) +
                    " runs: a smaller input may still fail the same way");
  if (shrunk.end == ShrinkEnd::time_limit)
    notes.push_back("shrinking stopped early, at its limit of " + seconds_text(budget.seconds, 0) +
                    ": a smaller input may still fail the same way");
  return notes;
}
