// The copies of primesplit that a graded program could run or read instead
// of computing its answers: searched for once at start where an installed
// copy lies, so that the sandbox can mask each.
#pragma once

#include <string>
#include <vector>

// The real paths of the copies in this tool's directory, in each directory
// of PATH and of the program's PATH, in /usr/bin and /usr/local/bin, and at
// the top and in bin/ of each of binds: a regular file (or a link to one)
// named primesplit or primesplit-generate (or a link to one, by any name),
// or the same file as reference, or one with its bytes. An empty reference
// is matched by name only.
std::vector<std::string> find_reference_copies(const std::string& reference,
                                               const std::vector<std::string>& binds);

// The same search at the top and in bin/ of dir alone: the directory of a
// live run's program, which the sandbox shows and a submission fills.
std::vector<std::string> reference_copies_beside(const std::string& reference,
                                                 const std::string& dir);

// Whether the files at a and b hold the same bytes (sizes compared first).
bool same_bytes(const std::string& a, const std::string& b);
