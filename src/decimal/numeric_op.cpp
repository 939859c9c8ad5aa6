// The numeric binary operators: choosing the engine, the decimal path and
// its 9-digit results.
#include "core/char_class.h"
#include "core/errors.h"
#include "decimal/arith.h"
#include "decimal/bcd.h"
#include "decimal/decimal_ops.h"
#include "decimal/fast_path.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

// An operand as it lies on the stack.
struct Operand {
  bool isDecimal = false;
  int32_t value = 0;
  Decimal dec;
  uint16_t start = 0;
};

// Reads the number that ends just below `end`.
void readOperand(Machine& m, uint16_t end, Operand& x) {
  uint8_t type = m.mem[static_cast<uint16_t>(end - 1)];
  if (type == kTypeBinary) {
    x.start = static_cast<uint16_t>(end - 5);
    x.value = readBinary(m.mem + x.start);
  } else if (type == kTypeDecimal) {
    uint16_t lenPos = static_cast<uint16_t>(end - 2);
    x.isDecimal = true;
    readDecimalAt(m, lenPos, x.dec);
    x.start = static_cast<uint16_t>(lenPos - m.mem[lenPos]);
  } else {
    raise(m, kErrType);
  }
}

// A binary integer in -32768..32767, or a decimal integer of at most five
// digits in that range; *v gets the value.
bool smallValue(const Operand& x, int32_t* v) {
  if (!x.isDecimal) {
    *v = x.value;
    return x.value >= kSmallMin && x.value <= kSmallMax;
  }
  if (x.dec.intDigits > 5) return false;
  const uint8_t* t = x.dec.mant + bcd::kBytes - 3;
  int32_t mag = bcd::kTab.toBin[t[0]] * 10000 + bcd::kTab.toBin[t[1]] * 100 + bcd::kTab.toBin[t[2]];
  *v = (x.dec.sign & 1) ? -mag : mag;
  return *v >= kSmallMin && *v <= kSmallMax;
}

void asDecimal(const Operand& x, Decimal& d) {
  if (x.isDecimal) d = x.dec;
  else decFromInt(d, x.value);
}

// "&", "!", "<" and ">" on decimal numbers: 1 or 0.
bool decimalTruth(uint8_t op, const Decimal& a, const Decimal& b) {
  switch (op) {
    case kClsAmp: return !decIsZero(a) && !decIsZero(b);
    case kClsBang: return !decIsZero(a) || !decIsZero(b);
    case kClsLess: return alignedDifferenceSign(a, b) < 0;
    default: return alignedDifferenceSign(b, a) < 0;  // ">"
  }
}

// The operator on the decimal path; pushes the result.
void decimalNumericOp(Machine& m, uint8_t op, bool negated, const Decimal& a, const Decimal& b) {
  if (op >= kClsAmp) {
    pushBinary(m, decimalTruth(op, a, b) ^ negated);
    return;
  }
  WideResult w;
  switch (op) {
    case kClsPlus: addCore(m, a, b, false, w); break;
    case kClsMinus: addCore(m, a, b, true, w); break;
    case kClsStar: mulCore(m, a, b, w); break;
    case kClsSlash: divCore(m, a, b, w); break;
    case kClsBackslash: intDivCore(m, a, b, w); break;
    default: modCore(m, a, b, w); break;  // "#"
  }
  Decimal r;
  finishResult(m, w, true, r);
  pushDecimal(m, r);
}

}  // namespace

void applyNumericOp(Machine& m) {
  Operand left, right;
  readOperand(m, m.vsp, right);
  uint8_t code = m.mem[static_cast<uint16_t>(right.start - 1)];
  readOperand(m, static_cast<uint16_t>(right.start - 1), left);
  bool negated = code >= kNegated;
  uint8_t op = negated ? static_cast<uint8_t>(code - kNegated) : code;
  if (op < kClsPlus || op > kClsGreater || (negated && op < kClsAmp)) raise(m, kErrType);
  m.vsp = left.start;
  bool decimalPath = op == kClsSlash || (left.isDecimal && left.dec.fracDigits) ||
                     (right.isDecimal && right.dec.fracDigits);
  int32_t a, b;
  if (!decimalPath && smallValue(left, &a) && smallValue(right, &b)) {
    fastNumericOp(m, op, negated, a, b);
    return;
  }
  Decimal da, db;
  asDecimal(left, da);
  asDecimal(right, db);
  decimalNumericOp(m, op, negated, da, db);
}

}  // namespace tessera
