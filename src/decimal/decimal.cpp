// The expanded decimal number: header upkeep, rounding, and the compact form
// on the value stack.
#include "decimal/decimal.h"

#include "core/errors.h"
#include "decimal/bcd.h"
#include "decimal/decimal_ops.h"
#include "values/value_stack.h"

namespace tessera {

bool decIsZero(const Decimal& d) { return bcd::isZero(d.mant); }

int decSignificant(const Decimal& d) { return bcd::significant(d.mant); }

// Integer digits = significant digits minus the scale, at least 0.
void decFixHeader(Decimal& d) {
  int n = bcd::significant(d.mant) - d.fracDigits;
  d.intDigits = static_cast<uint8_t>(n > 0 ? n : 0);
  if (n <= 0 && bcd::isZero(d.mant)) d.sign = 0;
}

// Half-up rounding of the magnitude: 5 is added at the (n+1)-th significant
// digit, which and all after it become zero.
void roundMantissa(Machine& m, uint8_t* mant, int n) {
  int sig = bcd::significant(mant);
  if (sig <= n) return;
  int pos = sig - n - 1;
  bool up = bcd::digitAt(mant, pos) >= 5;
  int whole = (pos + 1) / 2;
  std::memset(mant + bcd::kBytes - whole, 0, whole);
  if (!(pos & 1)) bcd::setDigit(mant, pos, 0);
  if (up && bcd::addUnitAt(mant, pos + 1)) raise(m, kErrOverflow);
}

void decRound(Machine& m, Decimal& d, int n) {
  roundMantissa(m, d.mant, n);
  decFixHeader(d);
}

// A binary integer as a decimal number with no fraction digits.
void decFromInt(Decimal& d, int32_t v) {
  uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  d.sign = v < 0 ? 1 : 0;
  d.fracDigits = 0;
  bcd::clear(d.mant);
  for (int j = bcd::kBytes - 1; u; --j) {
    d.mant[j] = bcd::kTab.toBcd[u % 100];
    u /= 100;
  }
  d.intDigits = static_cast<uint8_t>(bcd::significant(d.mant));
}

// Header, mantissa from its first non-zero byte, length, type 5.
void pushDecimal(Machine& m, const Decimal& d) {
  int first = bcd::firstByte(d.mant);
  if (first == bcd::kBytes) first = bcd::kBytes - 1;
  uint16_t kept = static_cast<uint16_t>(bcd::kBytes - first);
  if (static_cast<uint32_t>(m.vsp) + 3 + kept + 2 > m.msp) raise(m, kErrStack);
  uint8_t* p = m.mem + m.vsp;
  p[0] = d.intDigits;
  p[1] = d.fracDigits;
  p[2] = d.sign;
  std::memcpy(p + 3, d.mant + first, kept);
  p[3 + kept] = static_cast<uint8_t>(3 + kept);
  p[4 + kept] = kTypeDecimal;
  m.vsp = static_cast<uint16_t>(m.vsp + 5 + kept);
}

// Expands the compact number whose length byte is at lenPos.  A length
// outside 4..17 cannot come from a sound value; it is clamped so that the
// copy stays inside the work area.
void readDecimalAt(const Machine& m, uint16_t lenPos, Decimal& d) {
  int len = m.mem[lenPos];
  int kept = len - 3;
  if (kept < 0) kept = 0;
  if (kept > bcd::kBytes) kept = bcd::kBytes;
  uint16_t start = static_cast<uint16_t>(lenPos - len);
  d.intDigits = m.mem[start];
  d.fracDigits = m.mem[static_cast<uint16_t>(start + 1)];
  d.sign = m.mem[static_cast<uint16_t>(start + 2)] & 1;
  bcd::clear(d.mant);
  for (int i = 0; i < kept; ++i)
    d.mant[bcd::kBytes - kept + i] = m.mem[static_cast<uint16_t>(lenPos - kept + i)];
  decFixHeader(d);
}

// Pops the type byte, the length and the compact number.
void popDecimal(Machine& m, Decimal& d) {
  uint16_t lenPos = static_cast<uint16_t>(m.vsp - 2);
  readDecimalAt(m, lenPos, d);
  m.vsp = static_cast<uint16_t>(lenPos - m.mem[lenPos]);
}

}  // namespace tessera
