// Whole-byte operations on a 28-digit packed-BCD mantissa (14 bytes, most
// significant byte first, two digits a byte, high digit in the high nibble).
// Digit positions count from the right: digit 0 is the low nibble of byte 13.
// A nibble above 9 (only possible in damaged stored data) reads as 9.
#pragma once

#include <cstdint>
#include <cstring>

namespace tessera::bcd {

constexpr int kBytes = 14;
constexpr int kDigits = 28;

using u128 = unsigned __int128;

struct Tables {
  uint8_t toBin[256];  // packed byte -> 0..99
  uint8_t toBcd[100];  // 0..99 -> packed byte
  constexpr Tables() : toBin(), toBcd() {
    for (int b = 0; b < 256; ++b) {
      int hi = b >> 4, lo = b & 15;
      toBin[b] = static_cast<uint8_t>((hi > 9 ? 9 : hi) * 10 + (lo > 9 ? 9 : lo));
    }
    for (int v = 0; v < 100; ++v) toBcd[v] = static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
  }
};
inline constexpr Tables kTab{};

// The value of digit i (0 = the last digit).
inline int digitAt(const uint8_t* a, int i) {
  uint8_t b = a[kBytes - 1 - i / 2];
  int d = (i & 1) ? (b >> 4) : (b & 15);
  return d > 9 ? 9 : d;
}

// Sets digit i to v (0..9).
inline void setDigit(uint8_t* a, int i, int v) {
  uint8_t& b = a[kBytes - 1 - i / 2];
  b = (i & 1) ? static_cast<uint8_t>((b & 0x0F) | (v << 4)) : static_cast<uint8_t>((b & 0xF0) | v);
}

inline void clear(uint8_t* a) { std::memset(a, 0, kBytes); }

// Index of the first non-zero byte, kBytes when all are zero.
inline int firstByte(const uint8_t* a) {
  int i = 0;
  while (i < kBytes && a[i] == 0) ++i;
  return i;
}

inline bool isZero(const uint8_t* a) { return firstByte(a) == kBytes; }

// Number of significant digits (0 for zero).
inline int significant(const uint8_t* a) {
  int i = firstByte(a);
  if (i == kBytes) return 0;
  return (kBytes - i) * 2 - (a[i] < 0x10 ? 1 : 0);
}

// Number of zero digits at the end (kDigits for zero).
int trailingZeros(const uint8_t* a);

// Magnitude comparison: -1, 0 or 1.
inline int compare(const uint8_t* a, const uint8_t* b) {
  int c = std::memcmp(a, b, kBytes);
  return (c > 0) - (c < 0);
}

// r = a + b; returns the carry out of the 28th digit.  r may alias a or b.
bool add(const uint8_t* a, const uint8_t* b, uint8_t* r);
// r = a - b for a >= b.  r may alias a or b.
void sub(const uint8_t* a, const uint8_t* b, uint8_t* r);
// Adds one unit at digit position i; returns the carry out of the 28th digit.
bool addUnitAt(uint8_t* a, int i);
// Multiplies by 10^k; false (a unchanged) when the result needs more than 28 digits.
bool shiftLeft(uint8_t* a, int k);
// Divides by 10^k, dropping the digits shifted out.
void shiftRight(uint8_t* a, int k);
// r = a * b exactly; false when the product needs more than 28 digits.
bool mul(const uint8_t* a, const uint8_t* b, uint8_t* r);

// Conversions to and from a binary value (below 10^28).
u128 toBinary(const uint8_t* a);
void fromBinary(u128 v, uint8_t* a);
// 10^k for k = 0..38.
u128 pow10(int k);
// Number of decimal digits of v (0 for zero).
int digitCount(u128 v);

}  // namespace tessera::bcd
