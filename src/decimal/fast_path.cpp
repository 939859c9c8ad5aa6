// Numeric operators on small binary integers: exact 32-bit results.
#include "decimal/fast_path.h"

#include "base/char_class.h"
#include "base/errors.h"
#include "values/value_stack.h"

namespace tessera {

// Works on operands that applyIntegerOp has already popped and range-checked, leaving one binary
// integer on the stack.
void fastNumericOp(Machine& m, uint8_t op, bool negated, int32_t a, int32_t b) {
  int32_t r = 0;
  switch (op) {
    case kClsPlus: r = a + b; break;
    case kClsMinus: r = a - b; break;
    // Operands within kSmallMin..kSmallMax keep the product at or below 2^30 in magnitude, so
    // int32_t holds it.
    case kClsStar: r = a * b; break;
    case kClsBackslash:
      if (b == 0) raise(m, kErrDivZero);
      r = a / b;
      break;
    case kClsHash: {
      if (b == 0) raise(m, kErrDivZero);
      int32_t q = a / b;
      // Division truncates towards zero; this lowers it to the floor: -7 # 3 takes q from -2 to
      // -3, giving r = 2.
      if (a % b != 0 && ((a < 0) != (b < 0))) --q;
      r = a - q * b;
      break;
    }
    case kClsAmp: r = (a != 0 && b != 0) ^ negated; break;
    case kClsBang: r = (a != 0 || b != 0) ^ negated; break;
    case kClsLess: r = (a < b) ^ negated; break;
    case kClsGreater: r = (a > b) ^ negated; break;
    default: raise(m, kErrType);
  }
  pushBinary(m, r);
}

}  // namespace tessera
