// Decimal multiplication: exact, within 28 digits.
#include "core/errors.h"
#include "decimal/arith.h"
#include "decimal/bcd.h"
#include "decimal/decimal_ops.h"

namespace tessera {

// Sign by exclusive or, scales added, mantissas multiplied exactly.
void mulCore(Machine& m, const Decimal& a, const Decimal& b, WideResult& r) {
  if (!bcd::mul(a.mant, b.mant, r.mant)) raise(m, kErrOverflow);
  r.frac = a.fracDigits + b.fracDigits;
  r.sign = bcd::isZero(r.mant) ? 0 : static_cast<uint8_t>((a.sign ^ b.sign) & 1);
}

void decMul(Machine& m, const Decimal& a, const Decimal& b, Decimal& r) {
  WideResult w;
  mulCore(m, a, b, w);
  finishResult(m, w, false, r);
}

}  // namespace tessera
