"""A correct solution in Python: the number as an int, trial division by
the primes below 10^6 from a sieve while their square is at most what is
left."""
import sys

BOUND = 1000000
MAX_DIGITS = 100


def primes_below_bound():
    sieve = bytearray([1]) * BOUND
    sieve[0] = sieve[1] = 0
    for i in range(2, int(BOUND ** 0.5) + 1):
        if sieve[i]:
            sieve[i * i::i] = bytearray(len(range(i * i, BOUND, i)))
    return [i for i in range(BOUND) if sieve[i]]


def factor_line(typed, primes):
    if typed == "1":
        return "1"
    n = int(typed)
    parts = []
    for p in primes:
        if p * p > n:
            break
        exponent = 0
        while n % p == 0:
            n //= p
            exponent += 1
        if exponent > 1:
            parts.append("%d^%d" % (p, exponent))
        elif exponent == 1:
            parts.append(str(p))
    if 1 < n < BOUND:
        parts.append(str(n))
        n = 1
    if not parts:
        return "1 x " + typed
    if n > 1:
        parts.append("1 x " + str(n))
    return " x ".join(parts)


def main():
    primes = primes_below_bound()
    source = sys.stdin.buffer
    out = sys.stdout
    while True:
        line = source.readline()
        text = line[:-1].decode("ascii", "replace")
        if (not line.endswith(b"\n") or not 1 <= len(text) <= MAX_DIGITS
                or not all("0" <= c <= "9" for c in text)):
            out.flush()
            sys.stderr.write("Error: Chybny vstup!\n")
            return 100
        if text.strip("0") == "":
            return 0
        out.write("Prvociselny rozklad cisla %s je:\n" % text)
        out.write(factor_line(text, primes) + "\n")


sys.exit(main())
