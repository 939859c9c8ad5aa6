// Packed-BCD digit strings.  A 28-digit mantissa is kept in memory as 14
// bytes (most significant first, two digits a byte, high digit in the high
// nibble) and worked on as one 112-bit number, four bits a digit: digit i
// (0 = the last) is bits 4i..4i+3.  Sums, differences, shifts and digit
// counts take all 28 digits at once; products go a byte (two digits) at a
// time.  A nibble above 9 (only possible in damaged stored data) gives
// meaningless digits but never a fault.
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

// --- the 112-bit view --------------------------------------------------------

// Bytes 0..3, 4..5 and 6..13 move as three words that never overlap.
inline u128 load(const uint8_t* a) {
  uint32_t w0;
  uint16_t w1;
  uint64_t w2;
  std::memcpy(&w0, a, 4);
  std::memcpy(&w1, a + 4, 2);
  std::memcpy(&w2, a + 6, 8);
  uint64_t hi = (static_cast<uint64_t>(__builtin_bswap32(w0)) << 16) | __builtin_bswap16(w1);
  return (static_cast<u128>(hi) << 64) | __builtin_bswap64(w2);
}
inline void store(u128 v, uint8_t* a) {
  uint64_t hi = static_cast<uint64_t>(v >> 64);
  uint32_t w0 = __builtin_bswap32(static_cast<uint32_t>(hi >> 16));
  uint16_t w1 = __builtin_bswap16(static_cast<uint16_t>(hi));
  uint64_t w2 = __builtin_bswap64(static_cast<uint64_t>(v));
  std::memcpy(a, &w0, 4);
  std::memcpy(a + 4, &w1, 2);
  std::memcpy(a + 6, &w2, 8);
}

// Number of significant digits (0 for zero).
inline int significantOf(u128 v) {
  uint64_t hi = static_cast<uint64_t>(v >> 64), lo = static_cast<uint64_t>(v);
  if (hi) return 16 + (67 - __builtin_clzll(hi)) / 4;
  if (lo) return (67 - __builtin_clzll(lo)) / 4;
  return 0;
}

// Number of zero digits at the end (kDigits for zero).
inline int trailingZerosOf(u128 v) {
  uint64_t lo = static_cast<uint64_t>(v), hi = static_cast<uint64_t>(v >> 64);
  if (lo) return __builtin_ctzll(lo) / 4;
  if (hi) return 16 + __builtin_ctzll(hi) / 4;
  return kDigits;
}

inline int digitOf(u128 v, int i) {
  int d = static_cast<int>(v >> (4 * i)) & 15;
  return d > 9 ? 9 : d;
}

// x + y; *carry gets the carry out of the 28th digit.
u128 addDigits(u128 x, u128 y, bool* carry);
// x - y for x >= y.
u128 subDigits(u128 x, u128 y);
// x times 10^k; false when the result needs more than 28 digits.
inline bool shiftUp(u128& x, int k) {
  if (k <= 0 || x == 0) return true;
  if (k >= kDigits || (x >> (4 * (kDigits - k))) != 0) return false;
  x <<= 4 * k;
  return true;
}
// x divided by 10^k, the digits shifted out dropped.
inline u128 shiftDown(u128 x, int k) { return k <= 0 ? x : k >= kDigits ? 0 : x >> (4 * k); }
// Exact product; false when it needs more than 28 digits.
bool mulDigits(u128 x, u128 y, u128* r);
// Half-up rounding to n significant digits; false when the carry leaves
// the 28 digits.
bool roundDigits(u128& x, int n);

// Between the digits and their binary value (below 10^28).
u128 toBinary(u128 x);
u128 fromBinary(u128 v);
// Powers of ten, 10^0 .. 10^38.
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
inline constexpr Powers kPow{};
inline u128 pow10(int k) { return kPow.v[k]; }
// Number of decimal digits of a binary value (0 for zero); below 2^64
// from the bit length (log10 from log2 is at most one short).
inline int digitCount(u128 v) {
  int n = 0;
  if (v >> 64 == 0) {
    uint64_t w = static_cast<uint64_t>(v);
    if (w == 0) return 0;
    n = ((64 - __builtin_clzll(w)) * 1233) >> 12;
    return w >= static_cast<uint64_t>(kPow.v[n]) ? n + 1 : n;
  }
  while (n < 39 && v >= kPow.v[n]) ++n;
  return n;
}

// --- the 14 bytes in memory ----------------------------------------------------

inline void clear(uint8_t* a) { std::memset(a, 0, kBytes); }
inline bool isZero(const uint8_t* a) { return load(a) == 0; }
inline int significant(const uint8_t* a) { return significantOf(load(a)); }
inline int trailingZeros(const uint8_t* a) { return trailingZerosOf(load(a)); }
// Index of the first non-zero byte, kBytes when all are zero.
inline int firstByte(const uint8_t* a) { return kBytes - (significant(a) + 1) / 2; }
inline int digitAt(const uint8_t* a, int i) { return digitOf(load(a), i); }
// Sets digit i to v (0..15).
inline void setDigit(uint8_t* a, int i, int v) {
  uint8_t& b = a[kBytes - 1 - i / 2];
  b = (i & 1) ? static_cast<uint8_t>((b & 0x0F) | (v << 4)) : static_cast<uint8_t>((b & 0xF0) | v);
}
inline void shiftRight(uint8_t* a, int k) { store(shiftDown(load(a), k), a); }
inline bool shiftLeft(uint8_t* a, int k) {
  u128 x = load(a);
  if (!shiftUp(x, k)) return false;
  store(x, a);
  return true;
}
// Adds 10^i; returns the carry out of the 28th digit.
inline bool addUnitAt(uint8_t* a, int i) {
  if (i >= kDigits) return true;
  bool carry;
  store(addDigits(load(a), static_cast<u128>(1) << (4 * i), &carry), a);
  return carry;
}

}  // namespace tessera::bcd
