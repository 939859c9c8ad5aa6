// Integer arithmetic of the decoded engine: the numeric operators on values
// that are whole numbers, computed with native integers and giving exactly
// the value, the type and the bytes that the rules give.
//
// Which engine the rules take depends only on the operands' values when both
// are whole: both in -32768..32767 is the 16-bit fast path (exact, a binary
// integer, type 4), anything else the decimal path (rounded to 9 significant
// digits, a decimal number, type 5).  The decimal path is followed here only
// where its result is provably the exact integer the native operation gives
// before that rounding; everywhere else the caller falls back to the text
// interpreter.
//
// Value bytes on the value stack, lowest address first:
//   type 4: bits 16..23, bits 24..31, bits 0..7, bits 8..15, then 4
//   type 5: integer-digit count, fraction-digit count (0 here), sign (bit 0),
//           the packed BCD mantissa from its first non-zero byte (one zero
//           byte for zero), the length 3 + mantissa bytes, then 5
#pragma once

#include <cstdint>

#include "base/bytes.h"

namespace tessera::engine {

// A whole number and the type the rules give it as an operator's result.
struct Native {
  int64_t v = 0;
  bool decimal = false;  // type 5 (decimal path), else type 4
};

// Whole numbers handled natively: at most 18 digits.
constexpr int64_t kNativeLimit = 999'999'999'999'999'999LL;

// The empty string, as the decoded engine holds it where it is the right
// operand of = or '= (no whole number's text is empty, so it equals none).
constexpr int64_t kEmptyString = INT64_MIN;

// The whole value of a stored value record (types 1, 2, 4, 5, and a string
// that is the canonical text of a whole number, as $ORDER gives); false
// when the value is not a whole number of at most 18 digits or not in a form
// the engine reads (any other string, a fraction).  The record lies inside the partition
// array with 16 bytes after its type byte.
inline bool recordWhole(const uint8_t* rec, int64_t* v);
// recordWhole for the texts (types 1, 2 and 3), and for decimal numbers of
// more than four mantissa bytes.
bool recordWholeSlow(const uint8_t* rec, int64_t* v);
bool recordWholeLong(const uint8_t* rec, int64_t* v);

// The whole value of the literal of `len` digits at `text`; false past 18
// digits.
bool literalWhole(const uint8_t* text, int len, int64_t* v);

// Applies the operator of char class `op` (+ - * \ # & ! < > =, or one of the
// last five plus kNegated) to a and b; false when
// the result is not one the engine gives (an error would arise, or the
// decimal path's result could differ from the exact one).
bool applyWhole(uint8_t op, int64_t a, int64_t b, Native* out);

// Bytes of the value `n` as it lies on the value stack (see above), written
// at `out`; their count.  Up to 16 bytes from `out` may be written: those
// past the count are left undefined.
inline int valueBytes(const Native& n, uint8_t* out);
// valueBytes for a decimal number of more than eight digits.
int decimalBytes(const Native& n, uint8_t* out);

// Packed BCD bytes to 0..99, 0xFF for a byte with a digit above 9.
struct BcdToBinary {
  uint8_t v[256];
  constexpr BcdToBinary() : v() {
    for (int i = 0; i < 256; ++i) v[i] = ((i >> 4) <= 9 && (i & 15) <= 9) ? static_cast<uint8_t>((i >> 4) * 10 + (i & 15)) : 0xFF;
  }
};
inline constexpr BcdToBinary kBcdToBinary{};

// The value of the packed BCD digits of w, the most significant in its top
// byte; false when a digit is above 9.  The bytes are validated and turned
// into 0..99 all at once, then joined two, four and eight at a time.
inline bool bcdWord(uint64_t w, uint64_t* out) {
  constexpr uint64_t kLow = 0x0F0F0F0F0F0F0F0FULL, kSix = 0x0606060606060606ULL,
                     kCarry = 0x1010101010101010ULL;
  uint64_t lo = w & kLow, hi = (w >> 4) & kLow;
  if (((lo + kSix) | (hi + kSix)) & kCarry) return false;
  uint64_t b = hi * 10 + lo;  // each byte 0..99
  constexpr uint64_t k8 = 0x00FF00FF00FF00FFULL, k16 = 0x0000FFFF0000FFFFULL;
  uint64_t y = ((b >> 8) & k8) * 100 + (b & k8);        // 16-bit lanes 0..9999
  uint64_t z = ((y >> 16) & k16) * 10000 + (y & k16);   // 32-bit lanes
  *out = (z >> 32) * 100'000'000ULL + (z & 0xFFFFFFFFULL);
  return true;
}

// bcdWord for four bytes.
inline bool bcdWord32(uint32_t w, uint32_t* out) {
  constexpr uint32_t kLow = 0x0F0F0F0FU, kSix = 0x06060606U, kCarry = 0x10101010U;
  uint32_t lo = w & kLow, hi = (w >> 4) & kLow;
  if (((lo + kSix) | (hi + kSix)) & kCarry) return false;
  uint32_t b = hi * 10 + lo;                                   // each byte 0..99
  uint32_t y = ((b >> 8) & 0x00FF00FFU) * 100 + (b & 0x00FF00FFU);  // 16-bit lanes 0..9999
  *out = (y >> 16) * 10000 + (y & 0xFFFFU);
  return true;
}

inline bool recordWhole(const uint8_t* rec, int64_t* v) {
  if (rec[0] == 4) {
    // High word first, each word low byte first.
    uint32_t u = static_cast<uint32_t>(rec[1]) << 16 | static_cast<uint32_t>(rec[2]) << 24 | rec[3] |
                 static_cast<uint32_t>(rec[4]) << 8;
    *v = static_cast<int32_t>(u);
    return true;
  }
  if (rec[0] == 5) {
    int kept = rec[1] - 3;
    if (kept < 1 || kept > 9 || rec[3] != 0) return false;
    const uint8_t* b = rec + 5;
    if (kept <= 4) {
      // The mantissa's bytes read as one word, the first the most
      // significant, those past it shifted out.
      uint32_t x;
      if (!bcdWord32(loadBig32(b) >> (8 * (4 - kept)), &x)) return false;
      *v = (rec[4] & 1) ? -static_cast<int64_t>(x) : static_cast<int64_t>(x);
      return true;
    }
    return recordWholeLong(rec, v);
  }
  return recordWholeSlow(rec, v);
}

// 0..99 to its packed BCD byte, and the powers of ten below 10^9.
struct BinaryToBcd {
  uint8_t v[100];
  uint32_t pow[9];
  constexpr BinaryToBcd() : v(), pow() {
    for (int i = 0; i < 100; ++i) v[i] = static_cast<uint8_t>((i / 10) << 4 | (i % 10));
    uint32_t p = 1;
    for (int i = 0; i < 9; ++i, p *= 10) pow[i] = p;
  }
};
inline constexpr BinaryToBcd kBinaryToBcd{};

inline int valueBytes(const Native& n, uint8_t* out) {
  if (!n.decimal) {
    uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(n.v));
    store32(out, u >> 16 | u << 16);  // high word first, each word low byte first
    out[4] = 4;
    return 5;
  }
  uint64_t mag = n.v < 0 ? 0 - static_cast<uint64_t>(n.v) : static_cast<uint64_t>(n.v);
  if (mag >= 100'000'000ULL) return decimalBytes(n, out);
  // Eight digits or fewer: two groups of four, each split into two bytes by
  // a multiply; the four bytes, most significant first, shifted so that the
  // kept ones start the word (the bytes after them are overwritten by the
  // length and type or lie past the value).
  uint32_t m = static_cast<uint32_t>(mag);
  int bits = 32 - __builtin_clz(m | 1);
  int digits = (bits * 1233) >> 12;  // digits of 2^bits - 1, or one fewer
  digits += m >= kBinaryToBcd.pow[digits];
  int kept = digits ? (digits + 1) / 2 : 1;
  out[0] = static_cast<uint8_t>(digits);
  out[1] = 0;
  out[2] = n.v < 0 ? 1 : 0;
  uint32_t hi = m / 10000, lo = m % 10000;
  uint32_t h = (hi * 5243) >> 19, l = (lo * 5243) >> 19;
  const uint8_t* bcd = kBinaryToBcd.v;
  uint32_t w = static_cast<uint32_t>(bcd[h]) | static_cast<uint32_t>(bcd[hi - h * 100]) << 8 |
               static_cast<uint32_t>(bcd[l]) << 16 | static_cast<uint32_t>(bcd[lo - l * 100]) << 24;
  w >>= 8 * (4 - kept);
  store32(out + 3, w);
  out[3 + kept] = static_cast<uint8_t>(3 + kept);
  out[4 + kept] = 5;
  return 5 + kept;
}

}  // namespace tessera::engine
