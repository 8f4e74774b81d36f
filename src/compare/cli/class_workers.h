// A class run's processes: each program is graded by a worker process of
// its own, at most `jobs` at once, so that one program's runs, clean-up and
// failures never touch another's. A worker sends its result back to the
// parent as bytes over a pipe; the parent hands them on in program order.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "run/error.h"

struct WorkerResult {
  bool complete = false;  // the worker sent its bytes and exited with 0
  std::string bytes;
  std::string failure;  // when not complete: how the worker ended
};

enum class ClassEnd { done, stopped };

// Runs work(i, slot) for every i below count, each in a forked worker, slot
// below jobs and held by no other worker at the same time; deliver
// gets the results in the order of i, each as soon as it and every one
// before it are in. A worker that is stopped by SIGINT or SIGTERM (see
// stop_signal) exits without a result, and the run ends as stopped once
// every worker has been reaped. Fails with a set-up error when the checker
// could not make a worker; the workers already running are stopped first.
// finished, if given, hears of each result as soon as its worker has ended,
// in any order.
OrError<ClassEnd> run_workers(
    std::size_t count, unsigned jobs, const std::function<std::string(std::size_t, unsigned)>& work,
    const std::function<void(std::size_t, WorkerResult)>& deliver,
    const std::function<void(std::size_t, const WorkerResult&)>& finished = {});

// The number of processors online, at least 1: the default of -j.
unsigned processor_count();
