// Decimal numbers built for the cases: products of primes, numbers around
// the limits of machine words, and the random smooth numbers of a round.
// A number is a digit string, most significant digit first, without
// leading zeros; a small decimal-times-small-int multiply is all it needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

std::string times(const std::string& number, std::uint32_t factor);
std::string plus(const std::string& number, std::uint32_t addend);
// number must be at least subtrahend.
std::string minus(const std::string& number, std::uint32_t subtrahend);
std::string power(std::uint32_t base, int exponent);
std::string product(const std::vector<std::uint32_t>& factors);

// The 78498 primes below 10^6, the divisors primesplit can split off.
const std::vector<std::uint32_t>& small_primes();

// Primality by division by the small primes, for n below 10^12.
bool is_prime(std::uint64_t n);

// 2^exponent - small, 2^exponent - 1, 2^exponent, 2^exponent + 1 and
// 2^exponent + small, in this order.
std::vector<std::string> around_power_of_two(int exponent, std::uint32_t small);

// The product of the first count primes.
std::string first_primes_product(int count);

// The product of the most consecutive primes from the first at least as
// large as from that keeps to digits digits, and how many it took.
std::string consecutive_primes_product(std::uint32_t from, std::size_t digits, int& count);

using Random = std::mt19937_64;

// A number of exactly digits digits (2 to 100) whose prime factors are all
// below 10^6: primes of every size, some repeated.
std::string random_smooth(Random& random, std::size_t digits);

// A smooth number times one prime above 10^6 (of 7 to 10 digits), about
// digits digits long.
std::string random_with_prime_above_million(Random& random, std::size_t digits);

// 2^64 plus or minus up to 1000.
std::string random_near_two_to_64(Random& random);

// A prime below 10^6, each of the 78498 as likely as any other.
std::uint32_t random_small_prime(Random& random);

// A prime of 7 to 10 digits below 2^32, each length as likely: one that
// trial division up to 999999 cannot split off.
std::uint32_t random_prime_above_million(Random& random);

// digits digits (at least 1), the first not 0 unless digits is 1.
std::string random_digits(Random& random, std::size_t digits);

// A whole number from low to high, both included.
std::size_t random_between(Random& random, std::size_t low, std::size_t high);
