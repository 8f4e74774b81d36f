/*
 * Runs a solver on fuzz bytes and proves its printed reports by arithmetic. check_reports cuts the
 * output into pairs of header and factor line; check_report then parses the factors, multiplies
 * them with any tail and compares the product with the header. Numbers are vectors of decimal
 * digits, so a 100-digit header needs no wider integer type. The first property that fails aborts
 * the process, so each step can rely on the ones before it.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "digits.h"
#include "oracle.h"
#include "primes.h"
#include "status.h"

namespace primesplit::fuzz {
namespace {

// Little-endian decimal digits without leading zeros; zero is empty.
using Decimal = std::vector<int>;

// Dropping the zeros gives each value one form, so == compares values: "007" and "7" both become
// {7}, and "000" becomes empty. The caller must pass digits only.
Decimal decimal(std::string_view digits) {
  Decimal number;
  for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit)
    number.push_back(*digit - '0');
  while (!number.empty() && number.back() == 0) number.pop_back();
  return number;
}

Decimal multiply(const Decimal& a, const Decimal& b) {
  if (a.empty() || b.empty()) return {};
  Decimal product(a.size() + b.size(), 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    int carry = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      // At most 9 + 9 * 9 + 9 = 99, so the carry stays a single digit.
      const int cell = product[i + j] + a[i] * b[j] + carry;
      product[i + j] = cell % 10;
      carry = cell / 10;
    }
    // Earlier rows end one cell lower, so this cell is still 0 and takes the carry without
    // overflowing a digit.
    product[i + b.size()] += carry;
  }
  while (!product.empty() && product.back() == 0) product.pop_back();
  return product;
}

// Works from the top digit down, keeping only the rest: 123 by 7 goes 1, 5, 4. An empty number
// gives 0.
int remainder(const Decimal& number, int divisor) {
  int rest = 0;
  for (auto digit = number.rbegin(); digit != number.rend(); ++digit)
    rest = (rest * 10 + *digit) % divisor;
  return rest;
}

bool is_decimal(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Digits without a leading zero, as %d and %lld print them.
bool is_plain(std::string_view text) {
  return is_decimal(text) && (text.size() == 1 || text[0] != '0');
}

// Has no overflow check, so callers must limit the length first.
int small_value(std::string_view digits) {
  int value = 0;
  for (const char digit : digits) value = value * 10 + (digit - '0');
  return value;
}

// Keeps empty parts, and a line without the separator comes back as one part. The parts are views
// into the caller's text, which must outlive them.
std::vector<std::string_view> split(std::string_view line, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (std::size_t at; (at = line.find(separator)) != std::string_view::npos;) {
    parts.push_back(line.substr(0, at));
    line.remove_prefix(at + separator.size());
  }
  parts.push_back(line);
  return parts;
}

struct Factor {
  int prime;
  int exponent;
};

// "p" or "p^e": a prime below the divisor bound and an exponent of 2 or
// more.
Factor parse_factor(std::string_view term) {
  // Without a caret, find returns npos and substr takes the whole term as the base.
  const std::size_t caret = term.find('^');
  const std::string_view base = term.substr(0, caret);
  const std::string_view power = caret == std::string_view::npos ? "1" : term.substr(caret + 1);
  // The lengths are checked before small_value runs. Three exponent digits are enough, since 2^333
  // already has more than 100 digits. "2^" fails here because its power is empty.
  require(is_plain(base) && base.size() < bound_digits && is_plain(power) && power.size() <= 3,
          "a factor is p or p^e in plain digits", term);
  const Factor factor = {small_value(base), small_value(power)};
  require(is_prime(factor.prime), "every factor is a prime", term);
  require(caret == std::string_view::npos || factor.exponent >= 2, "an exponent shown is 2 or more",
          term);
  return factor;
}

// The tail "1 x N": what trial division by 2 to the largest divisor could
// not split.
void check_tail(std::string_view header, std::string_view tail,
                const std::vector<Factor>& factors) {
  require(is_decimal(tail), "the tail is a number", tail);
  // An undivided tail is compared as text because it keeps the zeros typed in the header; after a
  // division they must be gone.
  if (factors.empty())
    require(tail == header, "a number that nothing divides is its own tail", tail);
  else
    require(is_plain(tail), "a divided tail has no leading zeros", tail);
  const Decimal value = decimal(tail);
  const bool below_bound = value.size() < bound_digits;
  // The one small tail allowed is the value 1 under an undivided header with leading zeros, such
  // as "01", because the plain line "1" is reserved for the header "1".
  require(!below_bound || (factors.empty() && value == Decimal{1}),
          "a tail below the divisor bound would have been divided", tail);
  for (const Factor& factor : factors)
    require(remainder(value, factor.prime) != 0, "the tail keeps no factor divided out", tail);
}

void check_report(std::string_view header, std::string_view line) {
  require(is_decimal(header) && header.size() <= digit_capacity, "the header holds 1 to 100 digits",
          header);
  if (line == "1") {
    require(header == "1", "the factor line 1 belongs to the number 1 alone", header);
    return;
  }
  const std::vector<std::string_view> terms = split(line, " x ");
  std::vector<Factor> factors;
  Decimal product = {1};
  std::size_t term = 0;
  // 1 is no prime, so the first "1" can only open the tail.
  for (; term < terms.size() && terms[term] != "1"; ++term) {
    const Factor factor = parse_factor(terms[term]);
    // Strictly greater, so a repeated prime such as "2 x 2" fails too; it has to be printed as
    // 2^2.
    require(factors.empty() || factor.prime > factors.back().prime, "factors increase", line);
    const Decimal prime = decimal(std::to_string(factor.prime));
    for (int i = 0; i < factor.exponent; ++i) product = multiply(product, prime);
    factors.push_back(factor);
  }
  if (term < terms.size()) {
    // Exactly one term may follow the "1": "2 x 1 x 1000003" stops at term 1 of 3, and 1 + 2 == 3.
    require(term + 2 == terms.size(), "the tail 1 x N ends the line", line);
    check_tail(header, terms[term + 1], factors);
    product = multiply(product, decimal(terms[term + 1]));
  }
  // Both sides are without leading zeros, so the header "012" matches 2^2 x 3.
  require(product == decimal(header), "the factor line multiplies out to the number",
          std::string(header) + " = " + std::string(line));
}

}  // namespace

CapturedRun run_solver(int (*solve)(), const std::uint8_t* data, std::size_t size) {
  return run_captured(solve, {reinterpret_cast<const char*>(data), size});
}

void require(bool holds, const char* property, std::string_view detail) {
  if (holds) return;
  std::fprintf(stderr, "Property failed: %s: ", property);
  // The detail need not end in a NUL and may contain some, so it is written by length, cut at 400
  // bytes.
  if (!detail.empty())
    std::fwrite(detail.data(), 1, std::min<std::size_t>(detail.size(), 400), stderr);
  std::fputc('\n', stderr);
  std::abort();
}

void check_status(const CapturedRun& run) {
  require(run.status == status::success || run.status == status::invalid_input,
          "the status is 0 or 100", std::to_string(run.status));
  // Checks both directions: a success that writes anything to standard error fails as well.
  require(run.err == (run.status == status::invalid_input ? "Error: Chybny vstup!\n" : ""),
          "standard error holds the input error message exactly on status 100", run.err);
}

// Consumes the output from the front, one report per round; empty output is valid and gives no
// headers. The headers keep their leading zeros, so a caller can compare them with the input
// lines.
std::vector<std::string> check_reports(std::string_view out) {
  constexpr std::string_view opening = "Prvociselny rozklad cisla ";
  constexpr std::string_view closing = " je:\n";
  std::vector<std::string> headers;
  while (!out.empty()) {
    require(out.substr(0, opening.size()) == opening, "a report opens with its header", out);
    out.remove_prefix(opening.size());
    const std::size_t header_end = out.find(closing);
    // Must come before the removal below, which would use npos as a length.
    require(header_end != std::string_view::npos, "the header line ends with \" je:\"", out);
    const std::string_view header = out.substr(0, header_end);
    out.remove_prefix(header_end + closing.size());
    const std::size_t line_end = out.find('\n');
    require(line_end != std::string_view::npos, "the factor line ends with a newline", out);
    check_report(header, out.substr(0, line_end));
    out.remove_prefix(line_end + 1);
    headers.emplace_back(header);
  }
  return headers;
}

std::string c_string(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Without a NUL, find returns npos and the whole text is kept.
  return bytes.substr(0, bytes.find('\0'));
}

}  // namespace primesplit::fuzz
