// Decimal addition, subtraction and comparison.
#include "core/errors.h"
#include "decimal/arith.h"
#include "decimal/bcd.h"
#include "decimal/decimal_ops.h"

namespace tessera {

namespace {

int intDigitsOf(const Decimal& d) {
  int n = bcd::significant(d.mant) - d.fracDigits;
  return n > 0 ? n : 0;
}

int signum(const Decimal& d) {
  if (bcd::isZero(d.mant)) return 0;
  return (d.sign & 1) ? -1 : 1;
}

// Digit of d at decimal weight w (10^w), 0 outside the mantissa.
int digitAtWeight(const Decimal& d, int w) {
  int i = w + d.fracDigits;
  return (i >= 0 && i < bcd::kDigits) ? bcd::digitAt(d.mant, i) : 0;
}

}  // namespace

void alignOperands(Decimal& a, Decimal& b) {
  if (a.fracDigits == b.fracDigits) return;
  Decimal& lo = a.fracDigits < b.fracDigits ? a : b;
  Decimal& hi = &lo == &a ? b : a;
  if (intDigitsOf(lo) + hi.fracDigits <= bcd::kDigits) {
    bcd::shiftLeft(lo.mant, hi.fracDigits - lo.fracDigits);  // fits, by the test above
    lo.fracDigits = hi.fracDigits;
  } else {
    bcd::clear(hi.mant);
    hi.sign = 0;
    hi.fracDigits = lo.fracDigits;
  }
}

int alignedDifferenceSign(Decimal a, Decimal b) {
  alignOperands(a, b);
  int sa = signum(a), sb = signum(b);
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  return sa * bcd::compare(a.mant, b.mant);
}

// Equal effective signs add the mantissas, others subtract the smaller.
void addCore(Machine& m, Decimal a, Decimal b, bool subtract, WideResult& r) {
  alignOperands(a, b);
  uint8_t sa = a.sign & 1, sb = static_cast<uint8_t>((b.sign ^ (subtract ? 1 : 0)) & 1);
  r.frac = a.fracDigits;
  if (sa == sb) {
    if (bcd::add(a.mant, b.mant, r.mant)) raise(m, kErrOverflow);
    r.sign = sa;
  } else {
    int c = bcd::compare(a.mant, b.mant);
    if (c >= 0) {
      bcd::sub(a.mant, b.mant, r.mant);
      r.sign = sa;
    } else {
      bcd::sub(b.mant, a.mant, r.mant);
      r.sign = sb;
    }
  }
  if (bcd::isZero(r.mant)) r.sign = 0;
}

void decAdd(Machine& m, const Decimal& a, const Decimal& b, Decimal& r) {
  WideResult w;
  addCore(m, a, b, false, w);
  finishResult(m, w, false, r);
}

void decSub(Machine& m, const Decimal& a, const Decimal& b, Decimal& r) {
  WideResult w;
  addCore(m, a, b, true, w);
  finishResult(m, w, false, r);
}

// Exact comparison by value, digit by digit from the highest weight.
int decCompare(const Decimal& a, const Decimal& b) {
  int sa = signum(a), sb = signum(b);
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  int ia = intDigitsOf(a), ib = intDigitsOf(b);
  int c = 0;
  if (ia != ib) {
    c = ia < ib ? -1 : 1;
  } else {
    int lowest = -(a.fracDigits > b.fracDigits ? a.fracDigits : b.fracDigits);
    for (int w = ia - 1; w >= lowest && c == 0; --w) {
      int da = digitAtWeight(a, w), db = digitAtWeight(b, w);
      c = (da > db) - (da < db);
    }
  }
  return sa * c;
}

}  // namespace tessera
