// Square root, natural logarithm and exponential in decimal arithmetic:
// range reduction, a fixed first approximation or polynomial, and rounding
// of every intermediate result to 12 significant digits.
#include "base/errors.h"
#include "decimal/arith.h"
#include "decimal/bcd.h"
#include "decimal/zmath.h"
#include "decimal/zmath_constants.h"

namespace tessera {

namespace {

constexpr int kWork = 12;

// Rounds to n significant digits and keeps only those: the digits rounded
// away leave the mantissa and the scale, as far as the scale allows.
Decimal roundTo(Machine& m, Decimal d, int n) {
  int drop = decSignificant(d) - n;
  if (drop <= 0) return d;
  decRound(m, d, n);
  if (drop > d.fracDigits) drop = d.fracDigits;
  bcd::shiftRight(d.mant, drop);
  d.fracDigits = static_cast<uint8_t>(d.fracDigits - drop);
  decFixHeader(d);
  return d;
}

Decimal round12(Machine& m, const Decimal& d) { return roundTo(m, d, kWork); }

Decimal add(Machine& m, const Decimal& a, const Decimal& b) {
  Decimal r;
  decAdd(m, a, b, r);
  return r;
}
Decimal sub(Machine& m, const Decimal& a, const Decimal& b) {
  Decimal r;
  decSub(m, a, b, r);
  return r;
}
Decimal mul(Machine& m, const Decimal& a, const Decimal& b) {
  Decimal r;
  decMul(m, a, b, r);
  return r;
}
Decimal div(Machine& m, const Decimal& a, const Decimal& b) {
  Decimal r;
  decDiv(m, a, b, r);
  return r;
}

// d times 10^k: the scale shrinks first, then the mantissa moves (error 2
// beyond 28 digits).
void scaleUp(Machine& m, Decimal& d, int k) {
  if (d.fracDigits >= k) {
    d.fracDigits = static_cast<uint8_t>(d.fracDigits - k);
  } else {
    if (!bcd::shiftLeft(d.mant, k - d.fracDigits)) raise(m, kErrOverflow);
    d.fracDigits = 0;
  }
  decFixHeader(d);
}

// d divided by 10^k, by a larger scale.
void scaleDown(Machine& m, Decimal& d, int k) {
  if (d.fracDigits + k > 255) raise(m, kErrOverflow);
  d.fracDigits = static_cast<uint8_t>(d.fracDigits + k);
  decFixHeader(d);
}

// p = p * x + c for each coefficient in turn, rounding after each step.
Decimal horner(Machine& m, const Decimal* coef, int count, const Decimal& x) {
  Decimal p = coef[0];
  for (int i = 1; i < count; ++i) {
    p = round12(m, mul(m, p, x));
    p = round12(m, add(m, p, coef[i]));
  }
  return p;
}

bool isNegative(const Decimal& d) { return (d.sign & 1) && !decIsZero(d); }

}  // namespace

// Reduced to .01..10 by a power of 100, then four Newton steps.
Decimal zmathSqrt(Machine& m, const Decimal& x) {
  if (isNegative(x)) raise(m, kErrOperand);
  if (decIsZero(x)) return Decimal{};
  Decimal r = x;
  bool atLeastOne = x.intDigits > 0;
  int half;
  if (atLeastOne) {
    half = x.intDigits / 2;
    scaleDown(m, r, 2 * half);
  } else {
    half = (x.fracDigits - decSignificant(x)) / 2;
    r.fracDigits = static_cast<uint8_t>(r.fracDigits - 2 * half);
    decFixHeader(r);
  }
  Decimal g = round12(m, div(m, add(m, mul(m, zconst::kFour, r), zconst::kOne), add(m, r, zconst::kFour)));
  for (int i = 0; i < 4; ++i) g = round12(m, div(m, add(m, div(m, r, g), g), zconst::kTwo));
  if (atLeastOne) scaleUp(m, g, half);
  else scaleDown(m, g, half);
  return roundTo(m, g, 9);
}

// ln x = ln(x/c) + ln c with c = sqrt(10) * 10^k next to x.
Decimal zmathLn(Machine& m, const Decimal& x) {
  if (isNegative(x) || decIsZero(x)) raise(m, kErrOperand);
  Decimal v = x;
  bool negate = false;
  while (v.intDigits == 0) {
    v = div(m, zconst::kOne, v);
    negate = !negate;
  }
  int k = v.intDigits - 1;
  Decimal c = zconst::kSqrt10;
  scaleUp(m, c, k);
  Decimal t = div(m, sub(m, v, c), add(m, v, c));
  Decimal u = round12(m, mul(m, t, t));
  Decimal q = round12(m, mul(m, horner(m, zconst::kLnCoef, 7, u), t));
  Decimal kk;
  decFromInt(kk, k);
  Decimal r = add(m, q, mul(m, add(m, kk, zconst::kHalf), zconst::kLn10));
  if (negate && !decIsZero(r)) r.sign ^= 1;
  return roundTo(m, r, 9);
}

// e^x = 10^y with y = x log10 e: 10^f from a polynomial, times 10^i.
Decimal zmathExp(Machine& m, const Decimal& x) {
  if (decIsZero(x)) return zconst::kOne;
  bool negative = x.sign & 1;
  Decimal ax = x;
  ax.sign = 0;
  Decimal y = round12(m, mul(m, ax, zconst::kLog10E));
  Decimal ip = y;
  bcd::shiftRight(ip.mant, y.fracDigits);
  ip.fracDigits = 0;
  decFixHeader(ip);
  Decimal f = sub(m, y, ip);
  Decimal p = horner(m, zconst::kExpCoef, 7, f);
  p = round12(m, add(m, round12(m, mul(m, p, f)), zconst::kOne));
  p = round12(m, mul(m, p, p));
  const uint8_t* t = ip.mant + bcd::kBytes - 2;
  int i = bcd::kTab.toBin[t[0]] * 100 + bcd::kTab.toBin[t[1]];
  if (ip.intDigits > 3 || i > 255) raise(m, kErrOverflow);
  scaleUp(m, p, i);
  if (negative) p = div(m, zconst::kOne, p);
  return roundTo(m, p, 8);
}

Decimal zmathCompute(Machine& m, int32_t n, const Decimal& x) {
  switch (n) {
    case 1: return zmathSqrt(m, x);
    case 2: return zmathLn(m, x);
    case 3: return zmathExp(m, x);
    default: raise(m, kErrArgument);
  }
}

uint16_t zaddSum(const uint8_t* s, uint8_t n) {
  uint16_t sum = 0;
  for (int i = 0; i < n; ++i) sum = static_cast<uint16_t>(sum + s[i]);
  return sum;
}

uint8_t zcheckXor(const uint8_t* s, uint8_t n) {
  uint8_t x = 0;
  for (int i = 0; i < n; ++i) x ^= s[i];
  return x;
}

}  // namespace tessera
