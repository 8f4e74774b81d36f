#include "grade/results.h"

const char* const not_run_reason =
    "not run: the run stopped at the first failure (-k runs every check)";

std::string timeouts_reason(std::size_t timeouts) {
  return "not run: the run stopped after " + std::to_string(timeouts) +
         (timeouts == 1 ? " time-out" : " time-outs") + " (--max-timeouts)";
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
