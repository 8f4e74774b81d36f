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
// files, and every inherited descriptor above 2 closed at exec; run by
// root where /proc is another PID namespace's, a /proc of its own.
void contain_this_process();

// Whether /proc shows this process's own PID namespace (Linux): inside
// one made without its own /proc (unshare --pid without --mount-proc), the
// pids there are another namespace's, and nothing of them may be used.
bool proc_is_own();

// The children of pid, and the checker's descendants, parents before
// children (Linux, with a /proc of its own; empty elsewhere).
std::vector<pid_t> children_of(pid_t pid);
std::vector<pid_t> descendants();

// The processes of one run: the one started and, where descendants cannot
// be listed, the process group of the program in it (its pid as the
// launcher sees it, which is another namespace's in the sandbox), and the
// uid that the program runs as, whose every process is the run's.
struct RunProcesses {
  pid_t started = 0;
  pid_t program_group = 0;
  bool sandboxed = false;
  uid_t uid = 0;  // 0: the program runs as this tool's own user
  // A served sandbox's bwrap and launcher (served_sandbox.h), which outlive
  // the run: never killed here, though what runs below them is.
  std::vector<pid_t> spared;
};

// Sends signal_number to every process of uid, in any PID namespace below
// this one, from a child that becomes uid (this tool being root).
void signal_uid(uid_t uid, int signal_number);

// SIGKILL to every descendant (or to the run's processes). Reaps nothing.
void kill_descendants(const RunProcesses& run);

// Kills and reaps every descendant until none is left but the spared (and
// none is left below them but what they still have to reap), or for a few
// seconds at most; the raw wait status of run.started, when it was reaped
// here, goes to started_status. Between tries it waits on wake_fd, which a
// SIGCHLD handler writes to, if it is not -1.
void kill_and_reap_all(const RunProcesses& run, int& started_status, bool& reaped,
                       int wake_fd = -1);
