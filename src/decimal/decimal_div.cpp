// Decimal division, integer division and modulo.
#include "base/errors.h"
#include "decimal/arith.h"
#include "decimal/decimal_ops.h"

namespace tessera {

namespace {

using bcd::u128;

constexpr int kQuotientDigits = 12;

// The binary integer quotient of the aligned mantissas and its remainder.
// A dividend with fewer fraction digits than the divisor is first scaled up
// to them (error 2 beyond 28 digits); otherwise `scale` is the surplus.
struct Division {
  u128 q = 0, r = 0, divisor = 0;
  int scale = 0;
};

Division divideAligned(Machine& m, const Packed& a, const Packed& b) {
  if (!b.digits) raise(m, kErrDivZero);
  Division d;
  u128 x = a.digits;
  if (a.frac < b.frac) {
    if (!bcd::shiftUp(x, b.frac - a.frac)) raise(m, kErrOverflow);
  } else {
    d.scale = a.frac - b.frac;
  }
  u128 bx = bcd::toBinary(x), by = bcd::toBinary(b.digits);
  d.divisor = by;
  if (!(bx >> 64) && !(by >> 64)) {
    uint64_t x64 = static_cast<uint64_t>(bx), y64 = static_cast<uint64_t>(by);
    d.q = x64 / y64;
    d.r = x64 % y64;
  } else {
    d.q = bx / by;
    d.r = bx % by;
  }
  return d;
}

// One more quotient digit from the remainder; counts significant digits.
template <class T>
void nextDigit(uint64_t& q, T& r, T y, int& sig) {
  r *= 10;
  uint64_t digit = static_cast<uint64_t>(r / y);
  r %= y;
  q = q * 10 + digit;
  if (sig) ++sig;
  else if (digit) sig = 1;
}

// Appends quotient digits until the quotient has 12 significant digits or
// the remainder is zero.
void extendQuotient(Division& d) {
  int sig = bcd::digitCount(d.q);
  if (sig >= kQuotientDigits || d.r == 0) return;
  uint64_t q = static_cast<uint64_t>(d.q);
  if (!(d.divisor >> 60)) {
    uint64_t r = static_cast<uint64_t>(d.r), y = static_cast<uint64_t>(d.divisor);
    for (; sig < kQuotientDigits && r; ++d.scale) nextDigit(q, r, y, sig);
    d.r = r;
  } else {
    u128 r = d.r, y = d.divisor;
    for (; sig < kQuotientDigits && r; ++d.scale) nextDigit(q, r, y, sig);
    d.r = r;
  }
  d.q = q;
}

uint8_t signOf(const Packed& a, const Packed& b, u128 q) {
  return q ? static_cast<uint8_t>((a.sign ^ b.sign) & 1) : 0;
}

}  // namespace

Packed divCore(Machine& m, const Packed& a, const Packed& b) {
  Division d = divideAligned(m, a, b);
  extendQuotient(d);
  return Packed{bcd::fromBinary(d.q), d.scale, signOf(a, b, d.q)};
}

// The integer quotient with the surplus fraction digits dropped.
Packed intDivCore(Machine& m, const Packed& a, const Packed& b) {
  Division d = divideAligned(m, a, b);
  u128 q = d.scale > bcd::kDigits ? 0 : d.q / bcd::pow10(d.scale);
  return Packed{bcd::fromBinary(q), 0, signOf(a, b, q)};
}

// The exact integer quotient, raised by one when a fraction was cut off
// and the signs differ (giving the floor), times b with a's sign, taken
// from a.
Packed modCore(Machine& m, const Packed& a, const Packed& b) {
  Division d = divideAligned(m, a, b);
  u128 q = d.q;
  bool cut = d.r != 0;
  if (d.scale > 0) {
    u128 unit = d.scale > bcd::kDigits ? 0 : bcd::pow10(d.scale);
    cut = cut || (unit ? q % unit : q) != 0;
    q = unit ? q / unit : 0;
  }
  if (cut && ((a.sign ^ b.sign) & 1)) ++q;
  if (q >= bcd::pow10(bcd::kDigits)) raise(m, kErrOverflow);
  Packed product{0, b.frac, static_cast<uint8_t>(a.sign & 1)};
  if (!bcd::mulDigits(bcd::fromBinary(q), b.digits, &product.digits)) raise(m, kErrOverflow);
  return addCore(m, a, product, true);
}

void decDiv(Machine& m, const Decimal& a, const Decimal& b, Decimal& r) {
  Packed p = divCore(m, packedOf(a), packedOf(b));
  finishResult(m, p, false);
  unpack(p, r);
}

}  // namespace tessera
