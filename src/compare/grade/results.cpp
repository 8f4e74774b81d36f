#include "grade/results.h"

#include <cstdio>

const char* const not_run_reason =
    "not run: the run stopped at the first failure (-k runs every check)";

std::string timeouts_reason(std::size_t timeouts) {
  return "not run: the run stopped after " + std::to_string(timeouts) +
         (timeouts == 1 ? " time-out" : " time-outs") + " (--max-timeouts)";
}

std::string too_busy_reason(double cpu_seconds, double wall_seconds) {
  char figures[96];
  std::snprintf(figures, sizeof figures, "yours ran %.1f s of CPU in %.1f s", cpu_seconds,
                wall_seconds);
  return std::string("not graded: the machine was too busy: ") + figures;
}

std::size_t too_busy_count(const ProgramResult& result) {
  std::size_t count = 0;
  for (const CaseRecord& record : result.records) count += record.too_busy;
  return count;
}

Tally tally(const ProgramResult& result) {
  Tally counts;
  for (const CaseRecord& record : result.records) {
    if (!record.run)
      ++counts.not_run;
    else if (record.verdict.passed())
      ++counts.passed;
    else
      ++counts.failed;
  }
  return counts;
}

const CaseRecord* first_failure(const ProgramResult& result) {
  for (const CaseRecord& record : result.records)
    if (record.run && !record.verdict.passed()) return &record;
  return nullptr;
}
