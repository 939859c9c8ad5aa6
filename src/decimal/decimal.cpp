// The expanded decimal number: header upkeep, rounding, and the compact form
// on the value stack.
#include "decimal/decimal.h"

#include "base/errors.h"
#include "decimal/bcd.h"
#include "decimal/decimal_ops.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

// Integer digits of n significant digits at scale frac.
uint8_t intDigitsFor(int sig, int frac) { return static_cast<uint8_t>(sig > frac ? sig - frac : 0); }

}  // namespace

bool decIsZero(const Decimal& d) { return bcd::isZero(d.mant); }

int decSignificant(const Decimal& d) { return bcd::significant(d.mant); }

// Integer digits = significant digits minus the scale, at least 0; zero
// has no sign.
void decFixHeader(Decimal& d) {
  bcd::u128 v = bcd::load(d.mant);
  d.intDigits = intDigitsFor(bcd::significantOf(v), d.fracDigits);
  if (v == 0) d.sign = 0;
}

void decRound(Machine& m, Decimal& d, int n) {
  bcd::u128 v = bcd::load(d.mant);
  if (!bcd::roundDigits(v, n)) raise(m, kErrOverflow);
  bcd::store(v, d.mant);
  decFixHeader(d);
}

// A binary integer as a decimal number with no fraction digits.
void decFromInt(Decimal& d, int32_t v) {
  uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  bcd::u128 digits = bcd::fromBinary(u);
  bcd::store(digits, d.mant);
  d.fracDigits = 0;
  d.sign = v < 0 ? 1 : 0;
  d.intDigits = static_cast<uint8_t>(bcd::significantOf(digits));
}

void unpack(const Packed& p, Decimal& d) {
  bcd::store(p.digits, d.mant);
  d.fracDigits = static_cast<uint8_t>(p.frac);
  d.sign = p.digits ? (p.sign & 1) : 0;
  d.intDigits = intDigitsFor(bcd::significantOf(p.digits), p.frac);
}

// Header, the mantissa bytes from the first non-zero one (at least one),
// length, type 5.
void pushPacked(Machine& m, const Packed& p) {
  int sig = bcd::significantOf(p.digits);
  int kept = sig ? (sig + 1) / 2 : 1;
  if (static_cast<uint32_t>(m.vsp) + 5 + kept > m.msp) raise(m, kErrStack);
  uint8_t* o = m.mem + m.vsp;
  o[0] = intDigitsFor(sig, p.frac);
  o[1] = static_cast<uint8_t>(p.frac);
  o[2] = p.digits ? (p.sign & 1) : 0;
  uint8_t bytes[bcd::kBytes];
  bcd::store(p.digits, bytes);
  std::memcpy(o + 3, bytes + bcd::kBytes - kept, kept);
  o[3 + kept] = static_cast<uint8_t>(3 + kept);
  o[4 + kept] = kTypeDecimal;
  m.vsp = static_cast<uint16_t>(m.vsp + 5 + kept);
}

void pushDecimal(Machine& m, const Decimal& d) { pushPacked(m, packedOf(d)); }

// Expands the compact number whose length byte is at lenPos.  A length
// outside 4..17 cannot come from a sound value; it is clamped so that no
// more than 14 mantissa bytes are read.
Packed readPackedAt(const Machine& m, uint16_t lenPos) {
  int len = m.mem[lenPos];
  int kept = len - 3;
  if (kept < 0) kept = 0;
  if (kept > bcd::kBytes) kept = bcd::kBytes;
  uint16_t start = static_cast<uint16_t>(lenPos - len);
  Packed p;
  if (lenPos >= 16) {  // the 16 bytes below the length, masked to the kept ones
    uint64_t hi, lo;
    std::memcpy(&hi, m.mem + lenPos - 16, 8);
    std::memcpy(&lo, m.mem + lenPos - 8, 8);
    bcd::u128 all = (static_cast<bcd::u128>(__builtin_bswap64(hi)) << 64) | __builtin_bswap64(lo);
    p.digits = all & ((static_cast<bcd::u128>(1) << (8 * kept)) - 1);
  } else {
    for (int i = kept; i > 0; --i) p.digits = (p.digits << 8) | m.mem[static_cast<uint16_t>(lenPos - i)];
  }
  p.frac = m.mem[static_cast<uint16_t>(start + 1)];
  p.sign = p.digits ? (m.mem[static_cast<uint16_t>(start + 2)] & 1) : 0;
  return p;
}

void readDecimalAt(const Machine& m, uint16_t lenPos, Decimal& d) { unpack(readPackedAt(m, lenPos), d); }

// Pops the type byte, the length and the compact number.
void popDecimal(Machine& m, Decimal& d) {
  uint16_t lenPos = static_cast<uint16_t>(m.vsp - 2);
  readDecimalAt(m, lenPos, d);
  m.vsp = static_cast<uint16_t>(lenPos - m.mem[lenPos]);
}

}  // namespace tessera
