#include "grade/drawn_input.h"

#include <algorithm>
#include <vector>

#include "grade/built_numbers.h"

namespace {

bool one_in(Random& random, std::size_t n) { return random_between(random, 1, n) == 1; }

template <typename T>
const T& pick(Random& random, const std::vector<T>& from) {
  return from[random_between(random, 0, from.size() - 1)];
}

// Where integers change width or sign, and the primes just below and above
// each (2^k - below, 2^k + above), which no j up to 999999 divides.
struct WordLimit {
  int bits;
  std::uint32_t prime_below;
  std::uint32_t prime_above;
};
const std::vector<WordLimit>& word_limits() {
  static const std::vector<WordLimit> limits = {
      {7, 1, 3},    {8, 5, 1},    {15, 19, 3},  {16, 15, 1},  {31, 1, 11},    {32, 5, 15},
      {53, 111, 5}, {63, 25, 29}, {64, 59, 13}, {127, 1, 29}, {128, 159, 51},
  };
  return limits;
}

// 2^bits moved by a few, or the prime next to it.
std::string near_limit(Random& random, const WordLimit& limit) {
  std::string two_pow = power(2, limit.bits);
  switch (random_between(random, 0, 3)) {
    case 0:
      return minus(two_pow, limit.prime_below);
    case 1:
      return plus(two_pow, limit.prime_above);
    default: {
      std::size_t offset = random_between(random, 0, 6);
      return offset < 3 ? minus(two_pow, static_cast<std::uint32_t>(3 - offset))
                        : plus(two_pow, static_cast<std::uint32_t>(offset - 3));
    }
  }
}

// A product of one to three primes below 100.
std::string small_factors(Random& random) {
  std::vector<std::uint32_t> factors;
  for (std::size_t i = random_between(random, 1, 3); i > 0; --i) {
    std::uint32_t prime;
    do prime = static_cast<std::uint32_t>(random_between(random, 2, 97));
    while (!is_prime(prime));
    factors.push_back(prime);
  }
  return product(factors);
}

// One number of at most room digits (room is at least 6), its structure
// drawn: one, plain random digits, a prime power, two primes below 10^6,
// near a word limit, small factors times a number near one (what is left
// after them is then around the limit), one or two primes above 10^6, or
// a smooth number.
std::string drawn_number(Random& random, std::size_t room) {
  std::vector<WordLimit> fitting;
  for (const WordLimit& limit : word_limits())
    if (power(2, limit.bits).size() + 1 <= room) fitting.push_back(limit);
  switch (random_between(random, 0, 9)) {
    case 0:
      return "1";
    case 1:
    case 2:
      return random_digits(random, random_between(random, 1, std::min<std::size_t>(room, 30)));
    case 3: {
      auto base = static_cast<std::uint32_t>(random_between(random, 2, 1000));
      while (!is_prime(base)) ++base;
      std::string number = std::to_string(base);
      for (std::string higher = times(number, base);
           higher.size() <= std::min<std::size_t>(room, 24) && !one_in(random, 4);
           higher = times(higher, base))
        number = higher;
      return number;
    }
    case 4: {
      std::string prime = std::to_string(random_small_prime(random));
      return room >= 12 ? times(prime, random_small_prime(random)) : prime;
    }
    case 5:
      return near_limit(random, pick(random, fitting));
    case 6: {
      std::string number = near_limit(random, pick(random, fitting));
      std::string factors = small_factors(random);
      if (number.size() + factors.size() > room) return number;
      return times(number, static_cast<std::uint32_t>(std::stoul(factors)));
    }
    case 7: {
      if (room < 10) return std::to_string(random_small_prime(random));
      std::string prime = std::to_string(random_prime_above_million(random));
      if (room >= 20 && one_in(random, 2)) return times(prime, random_prime_above_million(random));
      std::string factors = small_factors(random);
      if (prime.size() + factors.size() > room) return prime;
      return times(prime, static_cast<std::uint32_t>(std::stoul(factors)));
    }
    default:
      return random_smooth(random, random_between(random, 2, std::min<std::size_t>(room, 30)));
  }
}

// A byte that breaks the rule of digits: any but the digits and the
// newline, or a character of several bytes that looks like a digit or a
// space.
std::string bad_bytes(Random& random) {
  static const std::vector<std::string> look_alikes = {
      "\xef\xbc\x91",  // fullwidth 1
      "\xd9\xa3",      // Arabic-Indic 3
      "\xc2\xb2",      // superscript 2
      "\xc2\xa0",      // no-break space
      "\xe2\x80\x8b",  // zero-width space
      "\xef\xbb\xbf",  // byte order mark
  };
  if (one_in(random, 4)) return pick(random, look_alikes);
  unsigned char byte;
  do byte = static_cast<unsigned char>(random_between(random, 0, 255));
  while (byte == '\n' || (byte >= '0' && byte <= '9'));
  return std::string(1, static_cast<char>(byte));
}

// What may follow the line of zeros, which primesplit does not read.
std::string after_zero(Random& random) {
  switch (random_between(random, 0, 3)) {
    case 0:
      return random_digits(random, random_between(random, 1, 12));
    case 1:
      return "0";
    case 2:
      return bad_bytes(random) + random_digits(random, 3);
    default:
      return "";
  }
}

// Breaks one rule on one line up to the line of zeros, the first or that
// line more often than the others; true when the line of zeros is to lose
// its newline.
bool break_a_rule(Random& random, std::vector<std::string>& lines, std::size_t zero_line) {
  std::size_t line = random_between(random, 0, zero_line);
  if (one_in(random, 3)) line = one_in(random, 2) ? 0 : zero_line;
  std::string& text = lines[line];
  switch (random_between(random, 0, 8)) {
    case 0:
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(line), "");
      return false;
    case 1:
      text.append(101 - std::min<std::size_t>(text.size(), 100) + random_between(random, 0, 9),
                  text.empty() ? '0' : text.back());
      return false;
    case 2:
      text += '\r';
      return false;
    case 3:
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(zero_line), lines.end());
      return false;
    case 4:
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(zero_line) + 1, lines.end());
      return true;
    default: {
      std::size_t count = one_in(random, 4) ? random_between(random, 2, 5) : 1;
      for (std::size_t i = 0; i < count; ++i) {
        std::size_t place = random_between(random, 0, 2);
        std::size_t at = place == 0   ? 0
                         : place == 1 ? text.size()
                                      : random_between(random, 0, text.size());
        text.insert(at, bad_bytes(random));
      }
      return false;
    }
  }
}

}  // namespace

std::string drawn_input(std::uint64_t seed) {
  Random random(seed);
  std::vector<std::string> lines;
  std::size_t count = random_between(random, 1, one_in(random, 4) ? drawn_characters / 6 : 5);
  std::size_t prime_at = random_between(random, 0, count - 1);
  std::size_t room = drawn_characters;
  for (std::size_t i = 0; i < count; ++i) {
    // Room kept for the numbers still to come, six characters each, so that
    // own is at least 6.
    std::size_t own = room - 6 * (count - 1 - i);
    std::string number =
        i == prime_at ? std::to_string(random_small_prime(random)) : drawn_number(random, own);
    if (number.size() < own && one_in(random, 4)) {
      std::size_t most = own - number.size();
      number.insert(0,
                    one_in(random, 2) ? random_between(random, 1, std::min<std::size_t>(most, 3))
                                      : random_between(random, 1, most),
                    '0');
    }
    room -= number.size();
    lines.push_back(number);
  }
  std::size_t zero_line = lines.size();
  lines.push_back(std::string(one_in(random, 2) ? 1 : random_between(random, 1, 100), '0'));
  if (one_in(random, 4)) lines.push_back(after_zero(random));
  bool unterminated = one_in(random, 2) && break_a_rule(random, lines, zero_line);
  std::string input;
  for (const std::string& line : lines) input += line + "\n";
  if (unterminated) input.pop_back();
  return input;
}
