/* A correct solution in C: the number in nine-digit limbs of a fixed
   array, trial division by every j from 2 while j * j is at most what is
   left, up to 999999. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define MAX_DIGITS 100
#define LIMB_BASE 1000000000u
#define MAX_LIMBS 12
#define LARGEST_DIVISOR 999999u

typedef struct {
  uint32_t limb[MAX_LIMBS]; /* most significant first */
  int count;
} Number;

static void from_text(Number *n, const char *text, int length) {
  int first = length % 9;
  if (first == 0) first = 9;
  n->count = 0;
  for (int at = 0; at < length; at += (at == 0 ? first : 9)) {
    int width = at == 0 ? first : 9;
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value = value * 10 + (uint32_t)(text[at + i] - '0');
    n->limb[n->count++] = value;
  }
  while (n->count > 1 && n->limb[0] == 0) {
    memmove(n->limb, n->limb + 1, (size_t)(n->count - 1) * sizeof n->limb[0]);
    n->count--;
  }
}

static uint32_t remainder_by(const Number *n, uint32_t j) {
  uint64_t r = 0;
  for (int i = 0; i < n->count; ++i) r = (r * LIMB_BASE + n->limb[i]) % j;
  return (uint32_t)r;
}

static void divide_by(Number *n, uint32_t j) {
  uint64_t r = 0;
  for (int i = 0; i < n->count; ++i) {
    uint64_t current = r * LIMB_BASE + n->limb[i];
    n->limb[i] = (uint32_t)(current / j);
    r = current % j;
  }
  int zeros = 0;
  while (zeros < n->count - 1 && n->limb[zeros] == 0) zeros++;
  if (zeros > 0) {
    memmove(n->limb, n->limb + zeros, (size_t)(n->count - zeros) * sizeof n->limb[0]);
    n->count -= zeros;
  }
}

static int is_one(const Number *n) { return n->count == 1 && n->limb[0] == 1; }

/* Whether j * j exceeds n: then n has no divisor from j on but itself. */
static int square_exceeds(const Number *n, uint32_t j) {
  if (n->count > 2) return 0;
  uint64_t value = n->count == 2 ? (uint64_t)n->limb[0] * LIMB_BASE + n->limb[1] : n->limb[0];
  return (uint64_t)j * j > value;
}

static void print_number(const Number *n) {
  printf("%u", n->limb[0]);
  for (int i = 1; i < n->count; ++i) printf("%09u", n->limb[i]);
}

static void factorize(const char *text, int length) {
  Number n;
  from_text(&n, text, length);
  printf("Prvociselny rozklad cisla %s je:\n", text);
  if (length == 1 && text[0] == '1') {
    printf("1\n");
    return;
  }
  const char *separator = "";
  int divided = 0;
  for (uint32_t j = 2; j <= LARGEST_DIVISOR && !is_one(&n); ++j) {
    if (square_exceeds(&n, j)) {
      /* What is left is a prime; below the bound it is a factor. */
      if (n.count == 1 && n.limb[0] <= LARGEST_DIVISOR) {
        printf("%s%u", separator, n.limb[0]);
        n.limb[0] = 1;
        divided = 1;
      }
      break;
    }
    int exponent = 0;
    while (remainder_by(&n, j) == 0) {
      divide_by(&n, j);
      exponent++;
    }
    if (exponent == 0) continue;
    if (exponent > 1)
      printf("%s%u^%d", separator, j, exponent);
    else
      printf("%s%u", separator, j);
    separator = " x ";
    divided = 1;
  }
  if (!divided) {
    printf("1 x %s\n", text);
    return;
  }
  if (!is_one(&n)) {
    printf(" x 1 x ");
    print_number(&n);
  }
  printf("\n");
}

/* One line into text: 1 to 100 digits and a newline, else 0. */
static int read_line(char *text, int *length) {
  int count = 0;
  for (;;) {
    int c = getchar();
    if (c == '\n') break;
    if (c < '0' || c > '9') return 0;
    if (count == MAX_DIGITS) return 0;
    text[count++] = (char)c;
  }
  text[count] = '\0';
  *length = count;
  return count > 0;
}

int main(void) {
  char text[MAX_DIGITS + 1];
  int length = 0;
  for (;;) {
    if (!read_line(text, &length)) {
      fflush(stdout);
      fprintf(stderr, "Error: Chybny vstup!\n");
      return 100;
    }
    if (strspn(text, "0") == (size_t)length) return 0;
    factorize(text, length);
  }
}
