// Small pieces of the tool's wording shared by the explanations and the
// reports.
#pragma once

#include <cstddef>
#include <string>

#include "run/escaping.h"

// "1.500 s" with decimals digits after the point.
std::string seconds_text(double seconds, int decimals = 3);

// "1 digit", "3 digits".
std::string plural(std::size_t count, const char* word);
