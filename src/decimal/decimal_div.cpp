// Decimal division, integer division and modulo.
#include "core/errors.h"
#include "decimal/arith.h"
#include "decimal/bcd.h"
#include "decimal/decimal_ops.h"

namespace tessera {

namespace {

using bcd::u128;

constexpr int kQuotientDigits = 12;

// The integer quotient of the aligned mantissas.  A dividend with fewer
// fraction digits than the divisor is first scaled up to them (error 2
// beyond 28 digits); otherwise *scale gets the surplus of fraction digits.
struct Division {
  u128 q = 0, r = 0, divisor = 0;
  int scale = 0;
};

void divideAligned(Machine& m, const Decimal& a, const Decimal& b, Division& d) {
  if (bcd::isZero(b.mant)) raise(m, kErrDivZero);
  uint8_t am[bcd::kBytes];
  std::memcpy(am, a.mant, sizeof am);
  if (a.fracDigits < b.fracDigits) {
    if (!bcd::shiftLeft(am, b.fracDigits - a.fracDigits)) raise(m, kErrOverflow);
  } else {
    d.scale = a.fracDigits - b.fracDigits;
  }
  u128 x = bcd::toBinary(am), y = bcd::toBinary(b.mant);
  d.divisor = y;
  if (!(x >> 64) && !(y >> 64)) {
    uint64_t x64 = static_cast<uint64_t>(x), y64 = static_cast<uint64_t>(y);
    d.q = x64 / y64;
    d.r = x64 % y64;
  } else {
    d.q = x / y;
    d.r = x % y;
  }
}

// Appends quotient digits from the remainder until the quotient has 12
// significant digits or the remainder is zero.
void extendQuotient(Division& d) {
  int sig = bcd::digitCount(d.q);
  if (sig >= kQuotientDigits || d.r == 0) return;
  uint64_t q = static_cast<uint64_t>(d.q);
  if (!(d.divisor >> 60)) {
    uint64_t r = static_cast<uint64_t>(d.r), y = static_cast<uint64_t>(d.divisor);
    while (sig < kQuotientDigits && r) {
      r *= 10;
      uint64_t digit = r / y;
      r %= y;
      q = q * 10 + digit;
      ++d.scale;
      if (sig) ++sig; else if (digit) sig = 1;
    }
    d.r = r;
  } else {
    u128 r = d.r, y = d.divisor;
    while (sig < kQuotientDigits && r) {
      r *= 10;
      uint64_t digit = static_cast<uint64_t>(r / y);
      r %= y;
      q = q * 10 + digit;
      ++d.scale;
      if (sig) ++sig; else if (digit) sig = 1;
    }
    d.r = r;
  }
  d.q = q;
}

uint8_t signOf(const Decimal& a, const Decimal& b) { return static_cast<uint8_t>((a.sign ^ b.sign) & 1); }

}  // namespace

void divCore(Machine& m, const Decimal& a, const Decimal& b, WideResult& r) {
  Division d;
  divideAligned(m, a, b, d);
  extendQuotient(d);
  bcd::fromBinary(d.q, r.mant);
  r.frac = d.scale;
  r.sign = d.q ? signOf(a, b) : 0;
}

// The integer quotient with the surplus fraction digits dropped.
void intDivCore(Machine& m, const Decimal& a, const Decimal& b, WideResult& r) {
  Division d;
  divideAligned(m, a, b, d);
  u128 q = d.scale > bcd::kDigits ? 0 : d.q / bcd::pow10(d.scale);
  bcd::fromBinary(q, r.mant);
  r.frac = 0;
  r.sign = q ? signOf(a, b) : 0;
}

// The exact integer quotient, raised by one when a fraction was cut off
// and the signs differ (the floor), times b with a's sign, taken from a.
void modCore(Machine& m, const Decimal& a, const Decimal& b, WideResult& r) {
  Division d;
  divideAligned(m, a, b, d);
  u128 q = d.q;
  bool cut = d.r != 0;
  if (d.scale > 0) {
    u128 unit = d.scale > bcd::kDigits ? 0 : bcd::pow10(d.scale);
    cut = cut || (unit ? q % unit : q) != 0;
    q = unit ? q / unit : 0;
  }
  if (cut && ((a.sign ^ b.sign) & 1)) ++q;
  if (q >= bcd::pow10(bcd::kDigits)) raise(m, kErrOverflow);
  Decimal qd;
  bcd::fromBinary(q, qd.mant);
  WideResult p;
  if (!bcd::mul(qd.mant, b.mant, p.mant)) raise(m, kErrOverflow);
  Decimal product;
  std::memcpy(product.mant, p.mant, sizeof product.mant);
  product.fracDigits = b.fracDigits;
  product.sign = a.sign & 1;
  addCore(m, a, product, true, r);
}

void decDiv(Machine& m, const Decimal& a, const Decimal& b, Decimal& r) {
  WideResult w;
  divCore(m, a, b, w);
  finishResult(m, w, false, r);
}

}  // namespace tessera
