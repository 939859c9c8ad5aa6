// Finishing a decimal result: the 9-digit rounding of the operators, the
// removal of trailing zero fraction digits a byte at a time, the header.
#include "core/errors.h"
#include "decimal/bcd.h"
#include "decimal/decimal_ops.h"

namespace tessera {

void finishResult(Machine& m, WideResult& r, bool round9, Decimal& out) {
  if (round9) {
    roundMantissa(m, r.mant, 9);
    int zeros = bcd::isZero(r.mant) ? r.frac : bcd::trailingZeros(r.mant);
    if (zeros > r.frac) zeros = r.frac;
    zeros &= ~1;  // whole bytes only: an odd zero stays
    bcd::shiftRight(r.mant, zeros);
    r.frac -= zeros;
  }
  if (r.frac > 255) raise(m, kErrOverflow);
  std::memcpy(out.mant, r.mant, sizeof out.mant);
  out.fracDigits = static_cast<uint8_t>(r.frac);
  out.sign = r.sign & 1;
  decFixHeader(out);
}

}  // namespace tessera
