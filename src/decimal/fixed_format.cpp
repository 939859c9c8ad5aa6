// Numbers written with a fixed count of fraction digits, at most 9 of them
// significant (the three-argument form of $JUSTIFY).  The text is pushed as
// a string: "0.50" is not canonical number text, and a type-1 value would
// let later numeric shortcuts (truth test, subscript encoding) misread it.
#include "core/errors.h"
#include "core/partition.h"
#include "decimal/bcd.h"
#include "decimal/numeric_text.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

constexpr int kFixedDigits = 9;

// Rounds a number below 1 half up to `keep` fraction digits; the scale
// becomes `keep`.
void roundToScale(Decimal& d, int keep) {
  int pos = d.fracDigits - keep - 1;  // the first digit dropped
  if (pos < 0) return;
  bcd::shiftRight(d.mant, pos);
  bool up = bcd::digitAt(d.mant, 0) >= 5;
  bcd::shiftRight(d.mant, 1);
  if (up) bcd::addUnitAt(d.mant, 0);
  d.fracDigits = static_cast<uint8_t>(keep);
  decFixHeader(d);
}

// Pops a binary integer or decimal number as a decimal number.
void popAsDecimal(Machine& m, Decimal& d) {
  if (topType(m) == kTypeBinary) decFromInt(d, popBinary(m));
  else if (topType(m) == kTypeDecimal) popDecimal(m, d);
  else raise(m, kErrType);
}

}  // namespace

// Rounds to at most 9 significant digits and at most n fraction digits, then
// writes [-] integer digits (or 0) and exactly n fraction digits.
void formatFixed(Machine& m, int n) {
  Decimal d;
  popAsDecimal(m, d);
  int k = n < d.fracDigits ? n : d.fracDigits;
  if (d.intDigits > 0) {
    int s = d.intDigits + k;
    decRound(m, d, s > kFixedDigits ? kFixedDigits : s);
  } else {
    roundToScale(d, k > kFixedDigits ? kFixedDigits : k);
  }
  bool negative = (d.sign & 1) && !decIsZero(d);
  bcd::u128 v = bcd::load(d.mant);
  int sig = bcd::significantOf(v), f = d.fracDigits;
  int intCount = sig > f ? sig - f : 0;
  int len = negative + (intCount ? intCount : 1) + (n > 0 ? 1 + n : 0);
  if (len > 255) raise(m, kErrTooLong);
  if (static_cast<uint32_t>(m.vsp) + len + 2 > m.msp) raise(m, kErrStack);
  uint8_t* o = m.mem + m.vsp;
  if (negative) *o++ = '-';
  if (!intCount) *o++ = '0';
  for (int i = sig - 1; i >= f; --i) *o++ = static_cast<uint8_t>('0' + bcd::digitOf(v, i));
  if (n > 0) {
    *o++ = '.';
    for (int j = 1; j <= n; ++j) {
      int i = f - j;
      *o++ = static_cast<uint8_t>(i >= 0 && i < bcd::kDigits ? '0' + bcd::digitOf(v, i) : '0');
    }
  }
  o[0] = static_cast<uint8_t>(len);
  o[1] = kTypeString;
  m.vsp = static_cast<uint16_t>(m.vsp + len + 2);
}

}  // namespace tessera
