"""The differential corpus: valid and invalid inputs drawn over the
dimensions of the checked table, from a seed of their own and by code of
their own, apart from the checker's rounds. A mutant that agrees with
primesplit on all of them counts as equivalent."""
import random

LIMITS = [7, 8, 15, 16, 31, 32, 52, 53, 54, 63, 64, 65, 96, 127, 128, 160, 192, 256, 300, 332]


def primes_below(bound):
    sieve = bytearray([1]) * bound
    sieve[0] = sieve[1] = 0
    for i in range(2, int(bound ** 0.5) + 1):
        if sieve[i]:
            sieve[i * i::i] = bytearray(len(range(i * i, bound, i)))
    return [i for i in range(bound) if sieve[i]]


def is_probable_prime(n):
    if n < 2:
        return False
    for p in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37):
        if n % p == 0:
            return n == p
    d, s = n - 1, 0
    while d % 2 == 0:
        d, s = d // 2, s + 1
    for a in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41):
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = x * x % n
            if x == n - 1:
                break
        else:
            return False
    return True


class Drawer:
    def __init__(self, seed):
        self.random = random.Random(seed)
        self.primes = primes_below(1000000)

    def small_prime(self, below=1000000):
        while True:
            p = self.random.choice(self.primes)
            if p < below:
                return p

    def large_prime(self, digits):
        while True:
            n = self.random.randrange(10 ** (digits - 1), 10 ** digits)
            if n > 10 ** 6 and is_probable_prime(n):
                return n

    def smooth(self, digits):
        n = 1
        while len(str(n)) < digits:
            f = self.small_prime(10 ** self.random.randint(1, 6))
            if self.random.random() < 0.3:
                f = self.small_prime(100)
            if len(str(n * f)) <= digits:
                n *= f
        return n

    def number(self, most_digits=100):
        r = self.random
        kind = r.randrange(12)
        if kind == 0:
            value = r.randrange(1, 10 ** r.randint(1, most_digits))
        elif kind == 1:
            k = r.choice([k for k in LIMITS if len(str(2 ** k)) < most_digits])
            value = 2 ** k + r.randint(-40, 40)
        elif kind == 2:
            k = r.choice([k for k in LIMITS if len(str(2 ** k)) + 3 <= most_digits])
            value = (2 ** k + r.randint(-200, 200)) * r.choice([2, 3, 6, 10, 30, 97, 1000])
        elif kind == 3:
            value = self.small_prime() ** r.randint(1, 6)
        elif kind == 4:
            value = self.small_prime() * self.small_prime()
        elif kind == 5:
            value = self.large_prime(r.randint(7, 14)) * r.choice([1, 1, 2, 12, self.small_prime()])
        elif kind == 6:
            value = self.large_prime(r.randint(7, 12)) * self.large_prime(r.randint(7, 12))
        elif kind == 7:
            value = self.smooth(r.randint(2, most_digits))
        elif kind == 8:
            value = self.smooth(r.randint(2, max(2, most_digits - 10))) * self.large_prime(
                r.randint(7, 10))
        elif kind == 9:
            value = r.choice([1, 2, 3, 4, 6, 8, 9, 10, 999983, 999979, 1000000, 999999, 1000003])
        elif kind == 10:
            value = self.small_prime(100) ** r.randint(10, 60)
        else:
            value = 10 ** r.randint(1, most_digits - 1) + r.choice([-1, 0, 1, 3, 7, 9])
        text = str(value)
        if len(text) > most_digits:
            text = text[:most_digits]
        if r.random() < 0.2:
            text = "0" * r.randint(1, max(1, 100 - len(text))) + text
            text = text[-100:] if len(text) > 100 else text
        return text

    def bad(self):
        r = self.random
        choice = r.randrange(6)
        if choice == 0:
            return r.choice(["\uff10", "\u0661", "\u00b9", "\u2070", "\u00a0", "\ufeff",
                             "\u0966"]).encode()
        while True:
            b = r.randrange(256)
            if b != 10 and not 48 <= b <= 57:
                return bytes([b])

    def input(self):
        r = self.random
        count = r.choice([1, 1, 2, 3, 4, 6, 10, 20])
        lines = [self.number(r.choice([6, 20, 40, 100])).encode() for _ in range(count)]
        zero = b"0" * (1 if r.random() < 0.5 else r.randint(1, 100))
        lines.append(zero)
        if r.random() < 0.2:
            lines.append(r.choice([b"12", b"", b"abc", b"0", b"1 2", self.bad()]))
        text_end = True
        if r.random() < 0.5:
            at = r.randrange(count + 1)
            line = lines[at]
            how = r.randrange(8)
            if how == 0:
                lines.insert(at, b"")
            elif how == 1:
                lines[at] = line + line[-1:] * (101 - min(len(line), 100) + r.randrange(5))
            elif how == 2:
                lines[at] = line + b"\r"
            elif how == 3:
                del lines[count:]
            elif how == 4:
                del lines[count + 1:]
                text_end = False
            else:
                for _ in range(1 if r.random() < 0.7 else r.randint(2, 6)):
                    p = r.choice([0, len(line), r.randint(0, len(line))])
                    line = line[:p] + self.bad() + line[p:]
                lines[at] = line
        data = b"\n".join(lines) + b"\n"
        return data if text_end else data[:-1]


def corpus(seed=20270101, count=150):
    """count inputs and a few long ones: many short numbers, many long
    ones."""
    drawer = Drawer(seed)
    inputs = [drawer.input() for _ in range(count)]
    r = drawer.random
    inputs.append(b"".join(b"%d\n" % r.randint(1, 9999) for _ in range(2000)) + b"0\n")
    inputs.append(b"".join(drawer.number(100).encode() + b"\n" for _ in range(12)) + b"0\n")
    inputs.append(b"".join(drawer.number(r.randint(6, 30)).encode() + b"\n"
                           for _ in range(200)) + b"0\n")
    inputs.append(b"0\n")
    inputs.append(b"")
    return inputs
