// The cores of the decimal operations, shared by the evaluator's operators
// (results rounded to 9 digits) and the exact forms used by $ZMATH.  They
// work on a number held in registers: the 28 packed digits as one 112-bit
// value (see bcd.h), the scale and the sign.
#pragma once

#include <cstdint>

#include "decimal/bcd.h"
#include "decimal/decimal.h"

namespace tessera {

struct Machine;

struct Packed {
  bcd::u128 digits = 0;
  int frac = 0;       // may pass 255 until the result is finished
  uint8_t sign = 0;   // 1 = negative
};

inline Packed packedOf(const Decimal& d) {
  return Packed{bcd::load(d.mant), d.fracDigits, static_cast<uint8_t>(d.sign & 1)};
}
// The expanded form of a finished number (scale 0..255).
void unpack(const Packed& p, Decimal& d);
// Reads the compact number whose length byte is at lenPos.
Packed readPackedAt(const Machine& m, uint16_t lenPos);
// Pushes a finished number in compact form with type 5.
void pushPacked(Machine& m, const Packed& p);

// Gives both operands the larger fraction-digit count, or, when the one with
// fewer fraction digits cannot take that many, replaces the other by zero.
void alignOperands(Packed& a, Packed& b);
// Sign (-1, 0, 1) of a - b computed after alignment.
int alignedDifferenceSign(Packed a, Packed b);

Packed addCore(Machine& m, Packed a, Packed b, bool subtract);
Packed mulCore(Machine& m, const Packed& a, const Packed& b);
// Quotient to 12 significant digits, truncated.
Packed divCore(Machine& m, const Packed& a, const Packed& b);
// Quotient truncated towards zero.
Packed intDivCore(Machine& m, const Packed& a, const Packed& b);
// a - floor(a / b) * b: the sign of b, or zero.
Packed modCore(Machine& m, const Packed& a, const Packed& b);

// With `round9`, rounds to 9 digits and removes trailing zero fraction
// digits in pairs; then error 2 when the scale is still above 255.
void finishResult(Machine& m, Packed& r, bool round9);

}  // namespace tessera
