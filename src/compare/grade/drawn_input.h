// An input whose structure is drawn at random along the dimensions of an
// input that a program can get wrong: how many numbers, their lengths and
// leading zeros, magnitudes around the widths of machine integers, the
// structure of their factors, the line of zeros, what follows it, and at
// most one broken rule (a bad byte, an empty line, a line too long, a CRLF,
// the line of zeros missing or unterminated) on any line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// At most this many characters on the lines before the line of zeros, so
// that a plain solution (every j up to 999999 on a digit array, about 2 ms
// a digit) does the case in at most about 0.2 s.
constexpr std::size_t drawn_characters = 60;

// The same seed gives the same input.
std::string drawn_input(std::uint64_t seed);
