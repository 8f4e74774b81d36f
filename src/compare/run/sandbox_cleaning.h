// What the launcher of a served sandbox (launcher_protocol.h, --serve)
// does between two runs, so that each run starts as in a sandbox of its
// own: every other process of the sandbox killed and reaped, /tmp and
// /dev/shm (the working directory among them) as bwrap made them, no SysV
// IPC object left. Linux only: the sandbox is bwrap's.
#pragma once

#include <sys/types.h>

#include <cstddef>

// What bwrap made in the sandbox's writable places before any run: the
// directories on the way to binds and the working directory, and the
// places other file systems are mounted on, each with its mode and owner.
// Fixed arrays: the launcher stays C calls only, and small.
struct SandboxLayout {
  struct Entry {
    std::size_t path = 0;  // where its path starts in paths
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    dev_t device = 0;
  };
  static constexpr std::size_t most_entries = 256;
  Entry entries[most_entries];
  std::size_t count = 0;
  char paths[32768];
  std::size_t paths_used = 0;
  bool whole = true;  // false: more than these hold, and it cannot be restored
};

// Fills layout (in static storage: it is large) from the sandbox as it is.
void record_layout(SandboxLayout& layout);

// After a run whose program ran as uid (0: as the launcher's own user):
// true once the sandbox is as layout says and nothing but this process
// runs there; false when it cannot be made so, and the sandbox is then
// not to be used again.
bool clean_sandbox(const SandboxLayout& layout, uid_t uid);
