#!/usr/bin/env python3
"""Writes the solver benchmark's input: 1000 random 100-digit numbers whose
prime factors all lie below 1000000, one per line, then a line 0.

Seeded, so the committed file can always be made again:
    python3 bench/make_smooth_numbers.py > bench/smooth_numbers.txt
"""
import random
import sys

SEED = 20261222
COUNT = 1000
LOW, HIGH = 10**99, 10**100


def primes_below(limit):
    sieve = bytearray([1]) * limit
    sieve[0:2] = b"\0\0"
    for p in range(2, int(limit**0.5) + 1):
        if sieve[p]:
            sieve[p * p :: p] = bytearray(len(sieve[p * p :: p]))
    return [n for n in range(limit) if sieve[n]]


def smooth_number(rng, primes):
    """Multiplies random primes until the product has exactly 100 digits."""
    while True:
        n = 1
        while n < LOW:
            n *= rng.choice(primes)
        if n < HIGH:
            return n


def main():
    rng = random.Random(SEED)
    primes = primes_below(1000000)
    out = sys.stdout
    for _ in range(COUNT):
        out.write(f"{smooth_number(rng, primes)}\n")
    out.write("0\n")


if __name__ == "__main__":
    main()
