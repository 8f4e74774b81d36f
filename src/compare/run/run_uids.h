// The uids that programs run as when this tool is root: real unprivileged
// users of the host, one for each slot (a program graded at a time), so
// that no run can reach another's processes or files, nor the tool's.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "run/error.h"

// --uid-range FIRST-LAST.
struct UidRange {
  uid_t first = 60000;
  uid_t last = 60999;
};

// Reads "FIRST-LAST", two uids from 1 to 4294967294, FIRST <= LAST.
bool parse_uid_range(const std::string& text, UidRange& range);

// Claims count uids of range, in order, for this process and the workers
// it forks, until it ends: each locked against other instances of this
// tool, and owning no process, no file in the shared temporary directories
// (/tmp, /var/tmp, /dev/shm, TMPDIR) and no account; one that this user
// namespace does not have is passed over too. A uid found in use is
// passed over with a line in notes that says what it owns; a process of it
// is given a moment to end first (another instance's last, killed as it
// ended, may not be gone yet). Fails with a set-up error when fewer than
// count are free.
OrError<std::vector<uid_t>> claim_run_uids(const UidRange& range, std::size_t count,
                                           std::vector<std::string>& notes);
