#include "run/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

extern char** environ;

namespace {

constexpr int first_free_fd = 10;

Fd moved_high(int fd) {
  Fd low(fd);
  return Fd(fcntl(low.get(), F_DUPFD_CLOEXEC, first_free_fd));
}

}  // namespace

bool make_high_pipe(Pipe& made) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  Fd read = moved_high(fds[0]);
  Fd write = moved_high(fds[1]);
  if (!read.is_open() || !write.is_open()) return false;  // the rest closed, errno kept
  made = {std::move(read), std::move(write)};
  return true;
}

int spawn_in_own_group(char* const argv[], std::initializer_list<Redirect> redirects, pid_t& pid,
                       char* const envp[]) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const Redirect& redirect : redirects) {
    if (redirect.from < 0)
      posix_spawn_file_actions_addclose(&actions, redirect.to);
    else
      posix_spawn_file_actions_adddup2(&actions, redirect.from, redirect.to);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv, envp ? envp : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return error;
}
