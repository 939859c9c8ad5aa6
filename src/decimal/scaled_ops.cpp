// Operands with fraction digits with native integers: each step is the
// packed path's step on the binary value of the same digits.  Every value
// stays below 10^37 (a magnitude below 10^18 times at most 10^18, or a
// 28-digit limit checked before it is passed), inside 128 bits.
#include "decimal/scaled_ops.h"

#include "base/char_class.h"
#include "base/errors.h"
#include "decimal/bcd.h"
#include "decimal/native_number.h"
#include "decimal/quotient_digits.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

using u128 = unsigned __int128;
using bcd::kPow;

const u128 kDigitLimit = kPow.v[bcd::kDigits];  // 10^28: the first value of 29 digits

// An operand as the decimal path sees it: magnitude, scale and sign (no
// sign on zero).
struct Scaled {
  u128 mag;
  int frac;
  bool negative;
};

inline Scaled scaledOf(int64_t v, int frac) {
  uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  return Scaled{mag, frac, v < 0};
}

// Integer digits of mag / 10^frac (0 when below 1).
inline int intDigitsOf(u128 mag, int frac) {
  int n = bcd::digitCount(mag) - frac;
  return n > 0 ? n : 0;
}

// Brings both to one scale as the decimal path does: the one with fewer
// fraction digits is scaled up when the result fits 28 digits, otherwise
// the other counts as zero.
void align(Scaled& a, Scaled& b) {
  if (a.frac == b.frac) return;
  Scaled& lo = a.frac < b.frac ? a : b;
  Scaled& hi = &lo == &a ? b : a;
  if (intDigitsOf(lo.mag, lo.frac) + hi.frac <= bcd::kDigits) {
    lo.mag *= kPow.v[hi.frac - lo.frac];
    lo.frac = hi.frac;
  } else {
    hi = Scaled{0, lo.frac, false};
  }
}

// -1, 0 or 1 as the aligned a is below, equal to or above the aligned b.
int compareScaled(const Scaled& a, const Scaled& b) {
  int sa = a.mag == 0 ? 0 : (a.negative ? -1 : 1);
  int sb = b.mag == 0 ? 0 : (b.negative ? -1 : 1);
  if (sa != sb) return sa < sb ? -1 : 1;
  return sa * ((a.mag > b.mag) - (a.mag < b.mag));
}

// a + b or a - b after alignment: equal effective signs add (error 2 beyond
// 28 digits), others subtract the smaller magnitude; pushes the result.
void addScaled(Machine& m, Scaled a, Scaled b, bool subtract) {
  align(a, b);
  bool sb = b.negative != subtract;
  u128 r;
  bool negative;
  if (a.negative == sb) {
    r = a.mag + b.mag;
    if (r >= kDigitLimit) raise(m, kErrOverflow);
    negative = a.negative;
  } else if (a.mag >= b.mag) {
    r = a.mag - b.mag;
    negative = a.negative;
  } else {
    r = b.mag - a.mag;
    negative = sb;
  }
  pushNativeResult(m, r, a.frac, negative && r != 0);
}

// The integer quotient of the aligned mantissas and its remainder.  A
// dividend with fewer fraction digits than the divisor is first scaled up to
// them (error 2 beyond 28 digits); otherwise `scale` is the surplus.
struct Quotient {
  u128 q, r;
  int scale;
};

Quotient alignedQuotient(Machine& m, const Scaled& a, const Scaled& b) {
  if (b.mag == 0) raise(m, kErrDivZero);
  Quotient d{0, 0, 0};
  u128 x = a.mag;
  if (a.frac < b.frac) {
    int k = b.frac - a.frac;
    if (x != 0 && x >= kPow.v[bcd::kDigits - k]) raise(m, kErrOverflow);
    x *= kPow.v[k];
  } else {
    d.scale = a.frac - b.frac;
  }
  uint64_t y = static_cast<uint64_t>(b.mag);
  if (x >> 64 == 0) {
    uint64_t x64 = static_cast<uint64_t>(x);
    d.q = x64 / y;
    d.r = x64 % y;
  } else {
    d.q = x / y;
    d.r = x % y;
  }
  return d;
}

// "/": the quotient extended to 12 significant digits (truncated), then
// rounded to 9 like every result.
void divideScaled(Machine& m, const Scaled& a, const Scaled& b) {
  Quotient d = alignedQuotient(m, a, b);
  if (bcd::digitCount(d.q) < kQuotientSignificant && d.r) {
    uint64_t q = static_cast<uint64_t>(d.q);
    d.scale += extendQuotient(q, static_cast<uint64_t>(d.r), static_cast<uint64_t>(b.mag));
    d.q = q;
  }
  pushNativeResult(m, d.q, d.scale, d.q && a.negative != b.negative);
}

// "\": the integer quotient with the surplus fraction digits dropped.
void intDivideScaled(Machine& m, const Scaled& a, const Scaled& b) {
  Quotient d = alignedQuotient(m, a, b);
  u128 q = d.q / kPow.v[d.scale];
  pushNativeResult(m, q, 0, q && a.negative != b.negative);
}

// "#": the exact integer quotient, raised by one when a fraction was cut off
// and the signs differ (giving the floor), times b with a's sign, taken
// from a.
void moduloScaled(Machine& m, const Scaled& a, const Scaled& b) {
  Quotient d = alignedQuotient(m, a, b);
  u128 unit = kPow.v[d.scale];
  bool cut = d.r != 0 || d.q % unit != 0;
  u128 q = d.q / unit;
  if (cut && a.negative != b.negative) ++q;
  if (q >= kDigitLimit) raise(m, kErrOverflow);
  u128 product;
  if (__builtin_mul_overflow(q, b.mag, &product) || product >= kDigitLimit) raise(m, kErrOverflow);
  addScaled(m, a, Scaled{product, b.frac, a.negative}, true);
}

// "*": the exact product must fit 28 digits; the scales add.
void multiplyScaled(Machine& m, const Scaled& a, const Scaled& b) {
  u128 p = a.mag * b.mag;
  if (p >= kDigitLimit) raise(m, kErrOverflow);
  pushNativeResult(m, p, a.frac + b.frac, p && a.negative != b.negative);
}

}  // namespace

void scaledNumericOp(Machine& m, uint8_t op, bool negated, int64_t av, int aFrac, int64_t bv, int bFrac) {
  Scaled a = scaledOf(av, aFrac), b = scaledOf(bv, bFrac);
  switch (op) {
    case kClsPlus: addScaled(m, a, b, false); return;
    case kClsMinus: addScaled(m, a, b, true); return;
    case kClsStar: multiplyScaled(m, a, b); return;
    case kClsSlash: divideScaled(m, a, b); return;
    case kClsBackslash: intDivideScaled(m, a, b); return;
    case kClsHash: moduloScaled(m, a, b); return;
    case kClsAmp: pushBinary(m, (a.mag != 0 && b.mag != 0) ^ negated); return;
    case kClsBang: pushBinary(m, (a.mag != 0 || b.mag != 0) ^ negated); return;
    default: {  // "<" and ">"
      align(a, b);
      int c = compareScaled(a, b);
      pushBinary(m, (op == kClsLess ? c < 0 : c > 0) ^ negated);
      return;
    }
  }
}

}  // namespace tessera
