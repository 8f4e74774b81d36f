// The environment a graded program gets: the system's PATH, HOME (its
// working directory), LANG=C.UTF-8, TZ if set, the sanitizers' options and
// the variables the user names; nothing else of the user's, whose tokens
// would reach the reports through the program's output.
#pragma once

#include <string>
#include <vector>

// The PATH a graded program gets, also searched for copies of primesplit.
inline constexpr const char* system_path =
    "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// "NAME=value" strings from this process's environment and home; each of
// passed (a name) that is set here is passed as it is, before any default.
std::vector<std::string> program_environment(const std::string& home,
                                             const std::vector<std::string>& passed);

// A name that --env can take: not empty, no '='.
bool is_variable_name(const std::string& name);
