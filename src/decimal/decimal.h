// Decimal numbers: 28 packed-BCD digits with a scale, never binary floating
// point.  Expanded form, 17 bytes:
//   byte 0      integer-digit count (significant digits before the point;
//               0 below 1 and for zero), recomputed after every operation
//   byte 1      fraction-digit count: the value is mantissa / 10^this (0..255)
//   byte 2      sign: bit 0 set = negative
//   bytes 3..16 mantissa, 28 digits, two per byte, high digit in the high
//               nibble, right-aligned (the last digit is the low nibble of
//               byte 16)
// On the value stack a decimal number is compact: the header, the mantissa
// from its first non-zero byte (one zero byte for zero), the length
// 3 + mantissa bytes, type 5.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

struct Decimal {
  uint8_t intDigits = 0;
  uint8_t fracDigits = 0;
  uint8_t sign = 0;
  uint8_t mant[14] = {0};
};
static_assert(sizeof(Decimal) == 17);

// --- the expanded form -----------------------------------------------------

bool decIsZero(const Decimal& d);
// Number of significant mantissa digits (0 for zero).
int decSignificant(const Decimal& d);
// Recomputes the integer-digit count from the mantissa and the scale.
void decFixHeader(Decimal& d);
// Rounds to n significant digits, half up on the magnitude; error 2 when the
// carry leaves the 28 digits.
void decRound(Machine& m, Decimal& d, int n);
void decFromInt(Decimal& d, int32_t v);

// --- on the value stack ------------------------------------------------------

// Pushes d in compact form with type 5.
void pushDecimal(Machine& m, const Decimal& d);
// Pops a type-5 value (type byte included) into d.
void popDecimal(Machine& m, Decimal& d);
// Reads a compact decimal whose length byte is at `lenPos` without popping.
void readDecimalAt(const Machine& m, uint16_t lenPos, Decimal& d);

}  // namespace tessera
