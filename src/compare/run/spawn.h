// Starts a program with posix_spawn in a process group of its own, with
// default signal dispositions and the descriptors it is given.
#pragma once

#include <sys/types.h>

#include <initializer_list>

#include "run/fd.h"

// dup2(from, to) in the child, or close(to) when from is negative.
struct Redirect {
  int from, to;
};

// Fills pid, or returns the errno of posix_spawn (of exec, with glibc).
// argv, and envp when given, end with a null pointer; without envp the
// environment is this process's.
int spawn_in_own_group(char* const argv[], std::initializer_list<Redirect> redirects, pid_t& pid,
                       char* const envp[] = nullptr);

// A pipe whose ends are close-on-exec and numbered above the descriptors
// a child is given, so that no dup2 onto itself leaves one open by mistake.
bool make_high_pipe(Pipe& pipe);
