// The program being graded: found as given or in PATH, and refused when it
// is primesplit itself or a copy of it.
#pragma once

#include <string>

#include "run/error.h"

// name as given when it has a slash, else the first executable file of that
// name in PATH; a usage error when there is none.
OrError<std::string> resolve_program(const std::string& name);

// A usage error when program (given as name) is the same file as reference
// or a copy of its bytes; an empty reference (none found) differs from
// everything.
OrError<void> differs_from_reference(const std::string& name, const std::string& program,
                                     const std::string& reference);
