// The cores of the decimal operations, shared by the evaluator's operators
// (results rounded to 9 digits) and the exact forms used by $ZMATH.
#pragma once

#include <cstdint>

#include "decimal/decimal.h"

namespace tessera {

struct Machine;

// A result being built: its scale may pass 255 until it is finished.
struct WideResult {
  uint8_t mant[14] = {0};
  int frac = 0;
  uint8_t sign = 0;
};

// Gives both operands the larger fraction-digit count, or, when the one with
// fewer fraction digits cannot take that many, replaces the other by zero.
void alignOperands(Decimal& a, Decimal& b);
// Sign (-1, 0, 1) of a - b computed after alignment.
int alignedDifferenceSign(Decimal a, Decimal b);

void addCore(Machine& m, Decimal a, Decimal b, bool subtract, WideResult& r);
void mulCore(Machine& m, const Decimal& a, const Decimal& b, WideResult& r);
// Quotient to 12 significant digits, truncated.
void divCore(Machine& m, const Decimal& a, const Decimal& b, WideResult& r);
// Quotient truncated towards zero.
void intDivCore(Machine& m, const Decimal& a, const Decimal& b, WideResult& r);
// a - floor(a / b) * b: the sign of b, or zero.
void modCore(Machine& m, const Decimal& a, const Decimal& b, WideResult& r);

// Rounds the mantissa to n significant digits (half up); error 2 when the
// carry leaves the 28 digits.
void roundMantissa(Machine& m, uint8_t* mant, int n);

// Makes r a decimal number: with `round9`, rounded to 9 digits and its
// trailing zero fraction digits removed in pairs; error 2 when the scale is
// still above 255.
void finishResult(Machine& m, WideResult& r, bool round9, Decimal& out);

}  // namespace tessera
