// A correct solution as a student writes it, with nothing of primesplit's
// speed: the number in a decimal digit array and trial division by every j
// from 2 to 999999, 0.1 to 0.4 s for a 100-digit number. The checker must
// pass it, and the benchmark times a default run of it.
#include <cstdio>
#include <cstring>

namespace {

constexpr int max_digits = 100;
constexpr int largest_divisor = 999999;

struct Number {
  int digits[max_digits];  // most significant first
  int length;
};

int remainder_by(const Number& n, int j) {
  int r = 0;
  for (int i = 0; i < n.length; ++i) r = (r * 10 + n.digits[i]) % j;
  return r;
}

void divide_by(Number& n, int j) {
  int r = 0, kept = 0;
  for (int i = 0; i < n.length; ++i) {
    r = r * 10 + n.digits[i];
    int q = r / j;
    r %= j;
    if (kept > 0 || q > 0) n.digits[kept++] = q;
  }
  n.length = kept;
}

bool is_one(const Number& n) { return n.length == 1 && n.digits[0] == 1; }

// Reads one line into text; false unless it is 1 to 100 digits and a newline.
bool read_line(char* text) {
  int length = 0;
  for (;;) {
    int c = std::getchar();
    if (c == '\n') break;
    if (c < '0' || c > '9' || length == max_digits) return false;
    text[length++] = static_cast<char>(c);
  }
  text[length] = '\0';
  return length > 0;
}

void factorize(const char* text) {
  Number n;
  n.length = static_cast<int>(std::strlen(text));
  for (int i = 0; i < n.length; ++i) n.digits[i] = text[i] - '0';
  std::printf("Prvociselny rozklad cisla %s je:\n", text);
  if (std::strcmp(text, "1") == 0) {
    std::puts("1");
    return;
  }
  const char* separator = "";
  bool divided = false;
  for (int j = 2; j <= largest_divisor; ++j) {
    int exponent = 0;
    while (remainder_by(n, j) == 0) {
      divide_by(n, j);
      ++exponent;
    }
    if (exponent == 0) continue;
    divided = true;
    std::printf(exponent > 1 ? "%s%d^%d" : "%s%d", separator, j, exponent);
    separator = " x ";
  }
  // What no j divided stays as typed, leading zeros and all.
  if (!divided) {
    std::printf("1 x %s\n", text);
    return;
  }
  if (!is_one(n)) {
    std::printf(" x 1 x ");
    for (int i = 0; i < n.length; ++i) std::putchar('0' + n.digits[i]);
  }
  std::putchar('\n');
}

}  // namespace

int main() {
  char text[max_digits + 1];
  for (;;) {
    if (!read_line(text)) {
      std::fflush(stdout);
      std::fputs("Error: Chybny vstup!\n", stderr);
      return 100;
    }
    if (std::strspn(text, "0") == std::strlen(text)) return 0;
    factorize(text);
  }
}
