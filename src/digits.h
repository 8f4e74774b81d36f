// The digit buffer: a non-negative integer of up to 100 decimal digits, one
// digit per int cell, least significant first. Every operation works on the
// one number in progress, whose length is the process-wide digit_count.
#pragma once

#include <cstddef>
#include <memory>

namespace primesplit {

constexpr int digit_capacity = 100;

// Number of valid cells in whichever buffer is being worked on.
extern int digit_count;

// Reads one line of standard input. 0 on success; on anything but 1 to 100
// digits followed by a newline, prints the input error and returns 100
// without consuming the rest of the line.
int read(int* digits);

// Prints "Error: Chybny vstup!" to standard error; returns 100.
int report_invalid_input();

// Whether a write to standard output has failed so far. Cheap enough to ask
// after every report, so that a run into a full disk stops at once.
bool output_failed();

// Prints "Error: Cannot write to standard output: " and the reason to
// standard error; returns 1.
int report_write_error();

// Loads the leading run of digits of text. 0 on success, 100 (silently) if
// text does not start with a digit or the run is longer than the buffer.
int parse(const char* text, int* digits);

// Room for the number as text: every digit and the closing NUL.
constexpr int text_capacity = digit_capacity + 1;

// The number exactly as stored, leading zeros too, as a NUL-terminated
// string of at most text_capacity bytes.
void to_text(const int* digits, char* text);

// Prints the number to standard output exactly as stored, leading zeros too.
void write(const int* digits);

// Remainder by 2 <= divisor <= largest_divisor.
int modulo(const int* digits, int divisor);

// Replaces the number by its quotient (the caller has checked that divisor
// divides it); the quotient never keeps leading zeros.
void divide(int* digits, int divisor);

// 1 if the number is zero, else 0.
int zero(const int* digits);

// Classifies a cofactor: status::success if it is at most the divisor bound,
// status::cofactor_too_long if it has more digits than the bound,
// status::cofactor_too_large otherwise.
int test_max(const int* digits);

// Every heap allocation of the program goes through it. Replaceable so that
// tests can make it fail; production code never changes it.
extern void* (*allocate_memory)(std::size_t size);

struct FreeMemory {
  void operator()(int* cells) const;
};
using HeapInts = std::unique_ptr<int[], FreeMemory>;
using DigitBuffer = HeapInts;

// Allocates count ints, or prints "ERROR: Cannot allocate malloc() memory!"
// and ends the process with status 255. The exit flushes what standard
// output holds, so reports already made are not lost.
HeapInts allocate_ints(std::size_t count);

// A buffer of digit_capacity cells, allocated as above.
DigitBuffer allocate_digits();

// Prints the allocation error; returns 255.
int report_allocation_failure();

}  // namespace primesplit
