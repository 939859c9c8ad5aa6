// Packed-BCD digit arithmetic on the 112-bit view.
#include "decimal/bcd.h"

namespace tessera::bcd {

namespace {

constexpr uint64_t kLow48 = 0xFFFFFFFFFFFFULL;

// Adds two words of 16 packed digits and a carry: 6 is added to every digit
// so that decimal carries become binary ones, then taken back from the
// digits that did not carry.
uint64_t addWord(uint64_t a, uint64_t b, unsigned& carry) {
  uint64_t t1 = a + 0x6666666666666666ULL;
  u128 s = static_cast<u128>(t1) + b + carry;
  uint64_t t2 = static_cast<uint64_t>(s);
  unsigned out = static_cast<unsigned>(s >> 64);
  uint64_t noCarry = ~(t2 ^ t1 ^ b) & 0x1111111111111110ULL;
  uint64_t six = (noCarry >> 2) | (noCarry >> 3);
  if (!out) six |= 0x6ULL << 60;
  carry = out;
  return t2 - six;
}

// x + y + carryIn over 28 digits (12 in the high word, 16 in the low).
u128 addWithCarry(u128 x, u128 y, unsigned carryIn, bool* carry) {
  unsigned c = carryIn;
  uint64_t lo = addWord(static_cast<uint64_t>(x), static_cast<uint64_t>(y), c);
  uint64_t hi = addWord(static_cast<uint64_t>(x >> 64), static_cast<uint64_t>(y >> 64), c);
  *carry = (hi >> 48) != 0;
  return (static_cast<u128>(hi & kLow48) << 64) | lo;
}

}  // namespace

u128 addDigits(u128 x, u128 y, bool* carry) { return addWithCarry(x, y, 0, carry); }

// x plus the nines' complement of y plus one; the final carry is dropped.
u128 subDigits(u128 x, u128 y) {
  u128 nines = (static_cast<u128>(0x999999999999ULL) << 64) | 0x9999999999999999ULL;
  bool carry;
  return addWithCarry(x, nines - y, 1, &carry);
}

namespace {

// Eight packed digits as their binary value.
uint32_t limbValue(uint32_t w) {
  w = (w & 0x0F0F0F0F) + ((w >> 4) & 0x0F0F0F0F) * 10;
  w = (w & 0x00FF00FF) + ((w >> 8) & 0x00FF00FF) * 100;
  return (w & 0xFFFF) + (w >> 16) * 10000;
}

// A binary value below 10^8 as eight packed digits.
uint32_t limbDigits(uint32_t x) {
  uint32_t hi = x / 10000, lo = x % 10000;
  return (static_cast<uint32_t>(kTab.toBcd[hi / 100]) << 24) | (kTab.toBcd[hi % 100] << 16) |
         (kTab.toBcd[lo / 100] << 8) | kTab.toBcd[lo % 100];
}

constexpr uint64_t kLimb = 100000000;

// A binary value below 10^16 as sixteen packed digits.
uint64_t digits16(uint64_t v) {
  return (static_cast<uint64_t>(limbDigits(static_cast<uint32_t>(v / kLimb))) << 32) |
         limbDigits(static_cast<uint32_t>(v % kLimb));
}

}  // namespace

// Schoolbook product in base 10^8 (four limbs of eight digits).
bool mulDigits(u128 x, u128 y, u128* r) {
  if (x == 0 || y == 0) {
    *r = 0;
    return true;
  }
  int na = (significantOf(x) + 7) / 8, nb = (significantOf(y) + 7) / 8;
  uint64_t a[4], b[4], acc[8] = {0};
  for (int i = 0; i < na; ++i) a[i] = limbValue(static_cast<uint32_t>(x >> (32 * i)));
  for (int j = 0; j < nb; ++j) b[j] = limbValue(static_cast<uint32_t>(y >> (32 * j)));
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j) acc[i + j] += a[i] * b[j];
  uint64_t c = 0;
  for (int k = 0; k < 8; ++k) {
    uint64_t s = acc[k] + c;
    acc[k] = s % kLimb;
    c = s / kLimb;
  }
  if (acc[3] >= 10000 || acc[4] || acc[5] || acc[6] || acc[7]) return false;
  u128 out = 0;
  for (int k = 3; k >= 0; --k) out = (out << 32) | limbDigits(static_cast<uint32_t>(acc[k]));
  *r = out;
  return true;
}

// 5 is added at the (n+1)-th significant digit, which and all after it
// become zero.
bool roundDigits(u128& x, int n) {
  int sig = significantOf(x);
  if (sig <= n) return true;
  int pos = sig - n - 1;
  bool up = digitOf(x, pos) >= 5;
  x = shiftDown(x, pos + 1) << (4 * (pos + 1));
  if (!up) return true;
  if (pos + 1 >= kDigits) return false;
  bool carry;
  x = addDigits(x, static_cast<u128>(1) << (4 * (pos + 1)), &carry);
  return !carry;
}

// The binary value of the digits, eight at a time from the top.
u128 toBinary(u128 x) {
  uint64_t top = (static_cast<uint64_t>(limbValue(static_cast<uint32_t>(x >> 96))) * kLimb +
                  limbValue(static_cast<uint32_t>(x >> 64)));
  uint64_t low = static_cast<uint64_t>(limbValue(static_cast<uint32_t>(x >> 32))) * kLimb +
                 limbValue(static_cast<uint32_t>(x));
  if (!top) return low;
  return static_cast<u128>(top) * (kLimb * kLimb) + low;
}

// The packed digits of a binary value below 10^28.
u128 fromBinary(u128 v) {
  constexpr uint64_t kTen16 = kLimb * kLimb;
  uint64_t top, low;
  if (v >> 64 == 0) {
    uint64_t w = static_cast<uint64_t>(v);
    top = w / kTen16;
    low = w % kTen16;
  } else {
    top = static_cast<uint64_t>(v / kTen16);
    low = static_cast<uint64_t>(v % kTen16);
  }
  return (static_cast<u128>(digits16(top)) << 64) | digits16(low);
}

}  // namespace tessera::bcd
