// Bytes made visible, for the outputs shown and for the paths a report or
// a message names: a program's name cannot move the cursor, clear the
// screen or start a forged line.
#pragma once

#include <string>

// A string in double quotes with every invisible byte escaped (\r, \t, \0,
// \xNN), so that spaces at the end and binary output show.
std::string quoted(const std::string& text);

// The same escapes without the quotes.
std::string escaped(const std::string& text);
