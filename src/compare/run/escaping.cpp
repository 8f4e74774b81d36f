#include "run/escaping.h"

#include <cstdio>

namespace {

std::string escaped_byte(unsigned char c) {
  switch (c) {
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\0':
      return "\\0";
    case '\\':
      return "\\\\";
    case '"':
      return "\\\"";
  }
  if (c >= 0x20 && c < 0x7f) return std::string(1, static_cast<char>(c));
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02x", c);
  return hex;
}

}  // namespace

std::string escaped(const std::string& text) {
  std::string result;
  for (char c : text) result += escaped_byte(static_cast<unsigned char>(c));
  return result;
}

std::string quoted(const std::string& text) { return '"' + escaped(text) + '"'; }
