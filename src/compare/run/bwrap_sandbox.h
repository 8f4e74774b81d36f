// The bubblewrap sandbox around each run of a student's program: the
// command line that makes it, and the probe that tells whether this system
// can make it at all (bwrap installed, namespaces permitted).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "run/error.h"
#include "run/fd.h"

// The descriptor on which bwrap reads the program to show as a copy.
constexpr int sandbox_copy_fd = 5;

// The program's working directory inside, unless a bind lies there:
// fresh, empty, gone with the sandbox.
inline constexpr const char* sandbox_working_directory = "/tmp/work";

struct Sandbox {
  std::string bwrap;     // its path
  std::string launcher;  // primesplit-compare-launch, bound read-only inside
  // Read-only at their own paths besides the system's directories: the
  // program (or its directory) and every --ro-bind.
  std::vector<std::string> binds;
  // Shown empty inside: copies of primesplit (as /dev/null) and the frozen
  // set's directory (as an empty, read-only tmpfs), where a bind shows them.
  std::vector<std::string> masked_files;
  std::vector<std::string> masked_dirs;
  // The program's real path when it is shown as a read-only copy, which
  // its uid may run, made from what the tool opens (sandbox_copy_fd).
  std::string program_copy;
  std::string work_dir = sandbox_working_directory;  // the program's working directory
  std::size_t tmp_bytes = 0;  // size of the tmpfs /tmp and /dev/shm; 0: bwrap's default
  // Run by root: the uid the launcher gives the program. bwrap, as root,
  // then makes no user namespace, in which root would be mapped inside.
  uid_t uid = 0;
};

// path with every symbolic link and . or .. resolved: where the sandbox
// shows what lies there.
std::string real_path(const std::string& path);

// bwrap's arguments, then the launcher's: launcher_arguments holds its
// options and the program with its argument, as the launcher takes them.
std::vector<std::string> sandbox_command(const Sandbox& sandbox,
                                         const std::vector<std::string>& launcher_arguments);

// The program opened for bwrap to copy (to go to sandbox_copy_fd); not
// open when it is not shown as a copy or cannot be opened.
Fd open_program_copy(const Sandbox& sandbox);

// Makes the sandbox once around the launcher's --probe. On failure the
// error says why (with bwrap's own words, also in words) and what would
// fix it.
OrError<void> probe_sandbox(Sandbox& sandbox, std::string& words);

// Whether a directory bound into the sandbox would show what lies at path
// (the frozen set): path is dir or inside it, both resolved.
bool shows(const std::string& dir, const std::string& path);

// Whether the directory dir (resolved) cannot be shown at its path without
// breaking the sandbox's own layout: it is /, holds one of the sandbox's
// places (/tmp, /run, /etc, /usr ...) or lies in /proc or /dev.
bool collides_with_layout(const std::string& dir);

// A working directory in /tmp that none of binds lies in.
std::string free_work_dir(const std::vector<std::string>& binds);

// Whether anything the sandbox binds (the system's directories, the parts
// of /etc, sandbox.binds) shows what lies at path.
bool sandbox_shows(const Sandbox& sandbox, const std::string& path);
