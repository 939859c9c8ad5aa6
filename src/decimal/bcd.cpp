// Packed-BCD mantissa arithmetic, a byte (two digits) at a time.
#include "decimal/bcd.h"

namespace tessera::bcd {

namespace {

struct Powers {
  u128 v[39];
  constexpr Powers() : v() {
    u128 p = 1;
    for (int i = 0; i < 39; ++i) {
      v[i] = p;
      p *= 10;
    }
  }
};
constexpr Powers kPow{};

constexpr uint64_t kTen14 = 100000000000000ULL;

// Writes x (below 10^(2n)) into the n bytes ending at a[last].
void fillBytes(uint64_t x, uint8_t* a, int first, int last) {
  for (int j = last; j >= first; --j) {
    a[j] = kTab.toBcd[x % 100];
    x /= 100;
  }
}

}  // namespace

// Counts the zero digits at the end of the mantissa.
int trailingZeros(const uint8_t* a) {
  int n = 0;
  for (int j = kBytes - 1; j >= 0; --j) {
    if (a[j] == 0) {
      n += 2;
      continue;
    }
    if ((a[j] & 15) == 0) ++n;
    break;
  }
  return n;
}

// Byte-wise BCD addition with carry.
bool add(const uint8_t* a, const uint8_t* b, uint8_t* r) {
  int c = 0;
  for (int j = kBytes - 1; j >= 0; --j) {
    int s = kTab.toBin[a[j]] + kTab.toBin[b[j]] + c;
    c = s >= 100;
    r[j] = kTab.toBcd[s - 100 * c];
  }
  return c != 0;
}

// Byte-wise BCD subtraction with borrow (a >= b).
void sub(const uint8_t* a, const uint8_t* b, uint8_t* r) {
  int borrow = 0;
  for (int j = kBytes - 1; j >= 0; --j) {
    int s = kTab.toBin[a[j]] - kTab.toBin[b[j]] - borrow;
    borrow = s < 0;
    r[j] = kTab.toBcd[s + 100 * borrow];
  }
}

// Adds 10^i and propagates the carry upward.
bool addUnitAt(uint8_t* a, int i) {
  int c = (i & 1) ? 10 : 1;
  for (int j = kBytes - 1 - i / 2; j >= 0 && c; --j) {
    int s = kTab.toBin[a[j]] + c;
    c = s >= 100;
    a[j] = kTab.toBcd[s - 100 * c];
  }
  return c != 0;
}

// Shifts the digits k places toward the front.
bool shiftLeft(uint8_t* a, int k) {
  if (k <= 0 || isZero(a)) return true;
  if (significant(a) + k > kDigits) return false;
  int kb = k / 2;
  if (kb) {
    std::memmove(a, a + kb, kBytes - kb);
    std::memset(a + kBytes - kb, 0, kb);
  }
  if (k & 1) {
    for (int j = 0; j < kBytes - 1; ++j) a[j] = static_cast<uint8_t>((a[j] << 4) | (a[j + 1] >> 4));
    a[kBytes - 1] = static_cast<uint8_t>(a[kBytes - 1] << 4);
  }
  return true;
}

// Shifts the digits k places toward the end, dropping the last k.
void shiftRight(uint8_t* a, int k) {
  if (k <= 0) return;
  if (k >= kDigits) {
    clear(a);
    return;
  }
  int kb = k / 2;
  if (kb) {
    std::memmove(a + kb, a, kBytes - kb);
    std::memset(a, 0, kb);
  }
  if (k & 1) {
    for (int j = kBytes - 1; j > 0; --j) a[j] = static_cast<uint8_t>((a[j] >> 4) | (a[j - 1] << 4));
    a[0] = static_cast<uint8_t>(a[0] >> 4);
  }
}

// Schoolbook product in base 100, one mantissa byte per base-100 digit.
bool mul(const uint8_t* a, const uint8_t* b, uint8_t* r) {
  int fa = firstByte(a), fb = firstByte(b);
  if (fa == kBytes || fb == kBytes) {
    clear(r);
    return true;
  }
  int na = kBytes - fa, nb = kBytes - fb;
  if (na + nb - 1 > kBytes) return false;  // at least 100^14
  uint32_t acc[2 * kBytes] = {0};
  for (int i = 0; i < na; ++i) {
    uint32_t x = kTab.toBin[a[kBytes - 1 - i]];
    if (!x) continue;
    for (int j = 0; j < nb; ++j) acc[i + j] += x * kTab.toBin[b[kBytes - 1 - j]];
  }
  uint32_t c = 0;
  for (int k = 0; k < na + nb; ++k) {
    uint32_t s = acc[k] + c;
    acc[k] = s % 100;
    c = s / 100;
  }
  if (c || (na + nb > kBytes && acc[kBytes])) return false;
  for (int k = 0; k < kBytes; ++k) r[kBytes - 1 - k] = kTab.toBcd[acc[k]];
  return true;
}

// The mantissa as a binary number.
u128 toBinary(const uint8_t* a) {
  int j = firstByte(a);
  uint64_t lo = 0;
  int stop = j + 9 < kBytes ? j + 9 : kBytes;
  for (; j < stop; ++j) lo = lo * 100 + kTab.toBin[a[j]];
  u128 v = lo;
  for (; j < kBytes; ++j) v = v * 100 + kTab.toBin[a[j]];
  return v;
}

// A binary number below 10^28 as a mantissa.
void fromBinary(u128 v, uint8_t* a) {
  if (v >> 64 == 0) {
    fillBytes(static_cast<uint64_t>(v), a, 0, kBytes - 1);
    return;
  }
  fillBytes(static_cast<uint64_t>(v % kTen14), a, 7, kBytes - 1);
  fillBytes(static_cast<uint64_t>(v / kTen14), a, 0, 6);
}

u128 pow10(int k) { return kPow.v[k]; }

// Counts the decimal digits of v.
int digitCount(u128 v) {
  int n = 0;
  while (n < 39 && v >= kPow.v[n]) ++n;
  return n;
}

}  // namespace tessera::bcd
