// Finishing a decimal result: the 9-digit rounding of the operators, the
// removal of trailing zero fraction digits a byte at a time, the scale check.
#include "base/errors.h"
#include "decimal/decimal_ops.h"

namespace tessera {

void finishResult(Machine& m, Packed& r, bool round9) {
  if (round9) {
    if (!bcd::roundDigits(r.digits, 9)) raise(m, kErrOverflow);
    int zeros = r.digits ? bcd::trailingZerosOf(r.digits) : r.frac;
    if (zeros > r.frac) zeros = r.frac;
    zeros &= ~1;  // whole bytes only: an odd zero stays
    r.digits = bcd::shiftDown(r.digits, zeros);
    r.frac -= zeros;
  }
  if (r.frac > 255) raise(m, kErrOverflow);
  if (!r.digits) r.sign = 0;
}

}  // namespace tessera
