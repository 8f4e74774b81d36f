// The bubblewrap sandbox around each run of a student's program: the
// command line that makes it, and the probe that tells whether this system
// can make it at all (bwrap installed, namespaces permitted).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "run/error.h"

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
  std::size_t tmp_bytes = 0;  // size of the tmpfs /tmp and /dev/shm; 0: bwrap's default
  bool as_nobody = false;     // run as nobody inside, since we are root
};

// The program's working directory inside: fresh, empty, gone with the
// sandbox.
inline constexpr const char* sandbox_working_directory = "/tmp/work";

// path with every symbolic link and . or .. resolved: where the sandbox
// shows what lies there.
std::string real_path(const std::string& path);

// bwrap's arguments, then the launcher's: launcher_arguments holds its
// options and the program with its argument, as the launcher takes them.
std::vector<std::string> sandbox_command(const Sandbox& sandbox,
                                         const std::vector<std::string>& launcher_arguments);

// Makes the sandbox once around the launcher's --probe. On failure the
// error says why (with bwrap's own words) and what would fix it.
OrError<void> probe_sandbox(Sandbox& sandbox);

// Whether a directory bound into the sandbox would show what lies at path
// (the frozen set): path is dir or inside it, both resolved.
bool shows(const std::string& dir, const std::string& path);

// Whether anything the sandbox binds (the system's directories, the parts
// of /etc, sandbox.binds) shows what lies at path.
bool sandbox_shows(const Sandbox& sandbox, const std::string& path);
