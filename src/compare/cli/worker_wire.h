// How a worker of a class run sends a program's results to the parent: the
// ProgramResult in a plain serialised form, every field a length and its
// bytes, so that any bytes a program printed (and its explanation quotes)
// arrive as they were.
#pragma once

#include <string>

#include "report/reporter.h"

std::string encode_result(const ProgramResult& result);

// False when bytes is not a whole encoded result.
bool decode_result(const std::string& bytes, ProgramResult& result);
