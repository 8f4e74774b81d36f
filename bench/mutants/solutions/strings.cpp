// A correct solution in C++: the number as a string of decimal digits,
// trial division by the primes below 10^6 from a sieve, stopping once the
// square of the prime passes what is left.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int max_digits = 100;
constexpr int bound = 1000000;

std::vector<int> primes_below_bound() {
  std::vector<bool> composite(bound, false);
  std::vector<int> primes;
  for (int i = 2; i < bound; ++i) {
    if (composite[i]) continue;
    primes.push_back(i);
    for (long long m = static_cast<long long>(i) * i; m < bound; m += i) composite[m] = true;
  }
  return primes;
}

int remainder_of(const std::string& n, int p) {
  long long r = 0;
  for (char c : n) r = (r * 10 + (c - '0')) % p;
  return static_cast<int>(r);
}

std::string quotient_of(const std::string& n, int p) {
  std::string q;
  long long r = 0;
  for (char c : n) {
    r = r * 10 + (c - '0');
    char digit = static_cast<char>('0' + r / p);
    r %= p;
    if (!q.empty() || digit != '0') q += digit;
  }
  return q.empty() ? "0" : q;
}

std::string without_leading_zeros(const std::string& n) {
  std::size_t first = n.find_first_not_of('0');
  return first == std::string::npos ? "0" : n.substr(first);
}

// Whether p * p exceeds n, for n without leading zeros.
bool square_exceeds(const std::string& n, int p) {
  if (n.size() > 12) return false;
  unsigned long long value = std::stoull(n);
  return static_cast<unsigned long long>(p) * p > value;
}

std::string factor_line(const std::string& typed, const std::vector<int>& primes) {
  if (typed == "1") return "1";
  std::string n = without_leading_zeros(typed);
  std::string line;
  for (int p : primes) {
    if (n == "1") break;
    if (square_exceeds(n, p)) {
      if (n.size() <= 6) {
        line += (line.empty() ? "" : " x ") + n;
        n = "1";
      }
      break;
    }
    int exponent = 0;
    while (remainder_of(n, p) == 0) {
      n = quotient_of(n, p);
      ++exponent;
    }
    if (exponent == 0) continue;
    line += (line.empty() ? "" : " x ") + std::to_string(p);
    if (exponent > 1) line += "^" + std::to_string(exponent);
  }
  if (line.empty()) return "1 x " + typed;
  if (n != "1") line += " x 1 x " + n;
  return line;
}

// One line: 1 to 100 digits and a newline, else false.
bool read_line(std::string& line) {
  line.clear();
  for (;;) {
    int c = std::getchar();
    if (c == '\n') return !line.empty();
    if (c < '0' || c > '9' || line.size() == max_digits) return false;
    line += static_cast<char>(c);
  }
}

}  // namespace

int main() {
  const std::vector<int> primes = primes_below_bound();
  std::string line;
  for (;;) {
    if (!read_line(line)) {
      std::fflush(stdout);
      std::fputs("Error: Chybny vstup!\n", stderr);
      return 100;
    }
    if (line.find_first_not_of('0') == std::string::npos) return 0;
    std::string report = "Prvociselny rozklad cisla " + line + " je:\n";
    report += factor_line(line, primes) + "\n";
    std::fputs(report.c_str(), stdout);
  }
}
