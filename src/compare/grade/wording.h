// Small pieces of the tool's wording shared by the explanations and the
// reports.
#pragma once

#include <cstddef>
#include <string>

// A string in double quotes with every invisible byte escaped (\r, \t, \0,
// \xNN), so that spaces at the end and binary output show.
std::string quoted(const std::string& text);

// The same escapes without the quotes.
std::string escaped(const std::string& text);

// "1.500 s" with decimals digits after the point.
std::string seconds_text(double seconds, int decimals = 3);

// "1 digit", "3 digits".
std::string plural(std::size_t count, const char* word);
