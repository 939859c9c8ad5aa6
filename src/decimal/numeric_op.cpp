// The numeric binary operators: choosing the engine, and the decimal path
// with its 9-digit results.
#include "base/char_class.h"
#include "base/errors.h"
#include "decimal/arith.h"
#include "decimal/decimal_ops.h"
#include "decimal/fast_path.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

// An operand as it lies on the stack.
struct Operand {
  bool isDecimal;
  int32_t value;  // a binary integer
  Packed dec;     // a decimal number
  uint16_t start;
};

// Reads the number that ends just below `end`.
void readOperand(Machine& m, uint16_t end, Operand& x) {
  uint8_t type = m.mem[static_cast<uint16_t>(end - 1)];
  if (type == kTypeBinary) {
    x.isDecimal = false;
    x.start = static_cast<uint16_t>(end - 5);
    x.value = readBinary(m.mem + x.start);
  } else if (type == kTypeDecimal) {
    uint16_t lenPos = static_cast<uint16_t>(end - 2);
    x.isDecimal = true;
    x.dec = readPackedAt(m, lenPos);
    x.start = static_cast<uint16_t>(lenPos - m.mem[lenPos]);
  } else {
    raise(m, kErrType);
  }
}

// A binary integer in -32768..32767, or a decimal integer of at most five
// digits in that range (its scale is known to be 0); *v gets the value.
bool smallValue(const Operand& x, int32_t* v) {
  if (!x.isDecimal) {
    *v = x.value;
    return x.value >= kSmallMin && x.value <= kSmallMax;
  }
  if (bcd::significantOf(x.dec.digits) > 5) return false;
  int32_t mag = static_cast<int32_t>(bcd::toBinary(x.dec.digits));
  *v = (x.dec.sign & 1) ? -mag : mag;
  return *v >= kSmallMin && *v <= kSmallMax;
}

Packed asPacked(const Operand& x) {
  if (x.isDecimal) return x.dec;
  int32_t v = x.value;
  uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  return Packed{bcd::fromBinary(u), 0, static_cast<uint8_t>(v < 0)};
}

// "&", "!", "<" and ">" on decimal numbers.
bool decimalTruth(uint8_t op, const Packed& a, const Packed& b) {
  switch (op) {
    case kClsAmp: return a.digits && b.digits;
    case kClsBang: return a.digits || b.digits;
    case kClsLess: return alignedDifferenceSign(a, b) < 0;
    default: return alignedDifferenceSign(b, a) < 0;  // ">"
  }
}

// The operator on the decimal path; pushes the result.
void decimalNumericOp(Machine& m, uint8_t op, bool negated, const Packed& a, const Packed& b) {
  if (op >= kClsAmp) {
    pushBinary(m, decimalTruth(op, a, b) ^ negated);
    return;
  }
  Packed r;
  switch (op) {
    case kClsPlus: r = addCore(m, a, b, false); break;
    case kClsMinus: r = addCore(m, a, b, true); break;
    case kClsStar: r = mulCore(m, a, b); break;
    case kClsSlash: r = divCore(m, a, b); break;
    case kClsBackslash: r = intDivCore(m, a, b); break;
    default: r = modCore(m, a, b); break;  // "#"
  }
  finishResult(m, r, true);
  pushPacked(m, r);
}

}  // namespace

// Right operand, operator byte, left operand: the integer engine when both
// are small integers and the operator is not "/", the decimal one otherwise.
void applyNumericOp(Machine& m) {
  Operand left, right;
  readOperand(m, m.vsp, right);
  uint8_t code = m.mem[static_cast<uint16_t>(right.start - 1)];
  readOperand(m, static_cast<uint16_t>(right.start - 1), left);
  bool negated = code >= kNegated;
  uint8_t op = negated ? static_cast<uint8_t>(code - kNegated) : code;
  if (op < kClsPlus || op > kClsGreater || (negated && op < kClsAmp)) raise(m, kErrType);
  m.vsp = left.start;
  bool decimalPath = op == kClsSlash || (left.isDecimal && left.dec.frac) || (right.isDecimal && right.dec.frac);
  int32_t a, b;
  if (!decimalPath && smallValue(left, &a) && smallValue(right, &b)) {
    fastNumericOp(m, op, negated, a, b);
    return;
  }
  decimalNumericOp(m, op, negated, asPacked(left), asPacked(right));
}

}  // namespace tessera
