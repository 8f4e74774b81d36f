// Keeps every process a run starts within the run, sandbox or not: on
// Linux the checker is their subreaper, so that what a program leaves
// behind (double-forked, in a session of its own) stays its descendant and
// is killed and reaped after the run.
#pragma once

#include <sys/types.h>

#include <vector>

// This process the subreaper of what it starts (Linux). A fork does not
// inherit it, so each process that runs programs (a class run's worker)
// asks again; run_program does, before each run.
void become_subreaper();

// Once at start: subreaper and not dumpable (no program of another user
// can open this process's /proc entries or trace it; Linux), no core
// files, and every inherited descriptor above 2 closed at exec.
void contain_this_process();

// The children of pid, and the checker's descendants, parents before
// children (Linux; empty elsewhere).
std::vector<pid_t> children_of(pid_t pid);
std::vector<pid_t> descendants();

// The processes of one run: the one started and, on systems that cannot
// list descendants, the process group of the program in it.
struct RunProcesses {
  pid_t started = 0;
  pid_t program_group = 0;
};

// SIGKILL to every descendant (or to the run's processes). Reaps nothing.
void kill_descendants(const RunProcesses& run);

// Kills and reaps every descendant until none is left; the raw wait status
// of run.started, when it was reaped here, goes to started_status.
void kill_and_reap_all(const RunProcesses& run, int& started_status, bool& reaped);
