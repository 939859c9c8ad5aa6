// Decimal addition, subtraction and comparison.
#include "base/errors.h"
#include "decimal/arith.h"
#include "decimal/decimal_ops.h"

namespace tessera {

namespace {

// Clamped at 0 for values below 1: 0.05 has one significant digit at scale 2, giving -1.
int intDigitsOf(const Packed& p) {
  int n = bcd::significantOf(p.digits) - p.frac;
  return n > 0 ? n : 0;
}

int signum(const Packed& p) {
  if (!p.digits) return 0;
  return (p.sign & 1) ? -1 : 1;
}

// Digit at decimal weight w (10^w), 0 outside the mantissa.
int digitAtWeight(const Packed& p, int w) {
  // Digit 0 is the last one, so in 1.25 (scale 2) weight 0 is digit 2.
  int i = w + p.frac;
  return (i >= 0 && i < bcd::kDigits) ? bcd::digitOf(p.digits, i) : 0;
}

int compareDigits(bcd::u128 x, bcd::u128 y) { return (x > y) - (x < y); }

}  // namespace

void alignOperands(Packed& a, Packed& b) {
  if (a.frac == b.frac) return;
  Packed& lo = a.frac < b.frac ? a : b;
  Packed& hi = &lo == &a ? b : a;
  // 12.5 and 0.25 need 2 + 2 digits, so 125 becomes 1250 at scale 2.
  if (intDigitsOf(lo) + hi.frac <= bcd::kDigits) {
    bcd::shiftUp(lo.digits, hi.frac - lo.frac);  // fits, by the test above
    lo.frac = hi.frac;
  } else {
    // Beyond 28 digits the operand with more fraction digits becomes zero at the other's scale.
    hi = Packed{0, lo.frac, 0};
  }
}

int alignedDifferenceSign(Packed a, Packed b) {
  alignOperands(a, b);
  int sa = signum(a), sb = signum(b);
  if (sa != sb) return sa < sb ? -1 : 1;
  // Between negatives the larger magnitude is the smaller value, hence the factor.
  return sa * compareDigits(a.digits, b.digits);
}

// Equal effective signs add the mantissas, others subtract the smaller.
Packed addCore(Machine& m, Packed a, Packed b, bool subtract) {
  alignOperands(a, b);
  uint8_t sa = a.sign & 1, sb = static_cast<uint8_t>((b.sign ^ (subtract ? 1 : 0)) & 1);
  Packed r{0, a.frac, 0};
  if (sa == sb) {
    bool carry;
    r.digits = bcd::addDigits(a.digits, b.digits, &carry);
    if (carry) raise(m, kErrOverflow);
    r.sign = sa;
  } else if (a.digits >= b.digits) {
    r.digits = bcd::subDigits(a.digits, b.digits);
    r.sign = sa;
  } else {
    r.digits = bcd::subDigits(b.digits, a.digits);
    r.sign = sb;
  }
  // -2 + 2 arrives here as zero with the sign bit set.
  if (!r.digits) r.sign = 0;
  return r;
}

void decAdd(Machine& m, const Decimal& a, const Decimal& b, Decimal& r) {
  Packed p = addCore(m, packedOf(a), packedOf(b), false);
  finishResult(m, p, false);
  // r is written only after both operands are read, so it may be the same object as a or b.
  unpack(p, r);
}

void decSub(Machine& m, const Decimal& a, const Decimal& b, Decimal& r) {
  Packed p = addCore(m, packedOf(a), packedOf(b), true);
  finishResult(m, p, false);
  unpack(p, r);
}

// Exact comparison by value, digit by digit from the highest weight.
int decCompare(const Decimal& da, const Decimal& db) {
  // The operands are not aligned here, so no digit is shifted or dropped whatever the scales.
  Packed a = packedOf(da), b = packedOf(db);
  int sa = signum(a), sb = signum(b);
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  int ia = intDigitsOf(a), ib = intDigitsOf(b);
  int c = 0;
  if (ia != ib) {
    c = ia < ib ? -1 : 1;
  } else {
    // Runs down to the larger scale: 1.5 against 1.25 ties at weight 0 and is decided at weight
    // -1, 5 over 2.
    int lowest = -(a.frac > b.frac ? a.frac : b.frac);
    for (int w = ia - 1; w >= lowest && c == 0; --w) {
      int x = digitAtWeight(a, w), y = digitAtWeight(b, w);
      c = (x > y) - (x < y);
    }
  }
  return sa * c;
}

}  // namespace tessera
