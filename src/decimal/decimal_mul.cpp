// Decimal multiplication: exact, within 28 digits.
#include "base/errors.h"
#include "decimal/arith.h"
#include "decimal/decimal_ops.h"

namespace tessera {

// Sign by exclusive or, scales added, mantissas multiplied exactly.
Packed mulCore(Machine& m, const Packed& a, const Packed& b) {
  Packed r;
  if (!bcd::mulDigits(a.digits, b.digits, &r.digits)) raise(m, kErrOverflow);
  r.frac = a.frac + b.frac;
  r.sign = r.digits ? static_cast<uint8_t>((a.sign ^ b.sign) & 1) : 0;
  return r;
}

void decMul(Machine& m, const Decimal& a, const Decimal& b, Decimal& r) {
  Packed p = mulCore(m, packedOf(a), packedOf(b));
  finishResult(m, p, false);
  unpack(p, r);
}

}  // namespace tessera
