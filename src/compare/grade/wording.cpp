#include "grade/wording.h"

#include <cstdio>

std::string seconds_text(double seconds, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f s", decimals, seconds);
  return text;
}

std::string plural(std::size_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}
