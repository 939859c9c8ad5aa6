// The handlers of $ZMATH, $ZADD and $ZCHECK.
#include "base/char_class.h"
#include "base/errors.h"
#include "core/handlers.h"
#include "base/partition.h"
#include "decimal/zmath.h"
#include "values/eval.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

// Pops the number on top of the stack as a decimal number.
void popAsDecimal(Machine& m, Decimal& d) {
  if (topType(m) == kTypeBinary) decFromInt(d, popBinary(m));
  else popDecimal(m, d);
}

// Parses "s)" and, unless skipping, leaves the characters on the stack;
// returns false in skip mode.
bool stringArgument(Machine& m, uint16_t* start, uint8_t* len) {
  evalString(m);
  expect(m, kClsRParen, kErrParen);
  if (m.skip) return false;
  *len = topLen(m);
  *start = topStart(m);
  return true;
}

}  // namespace

// $ZMATH(n,x).
void fnZMath(Machine& m) {
  evalInteger(m);
  int32_t n = m.skip ? 0 : popBinary(m);
  expect(m, kClsComma, kErrComma);
  evalNumber(m);
  expect(m, kClsRParen, kErrParen);
  if (m.skip) return;
  Decimal x;
  popAsDecimal(m, x);
  pushDecimal(m, zmathCompute(m, n, x));
}

// $ZADD(s): the sum of the character codes as a string of digits.
void fnZAdd(Machine& m) {
  uint16_t start;
  uint8_t len;
  if (!stringArgument(m, &start, &len)) return;
  uint16_t sum = zaddSum(m.mem + start, len);
  m.vsp = start;
  pushWordText(m, sum);
}

// $ZCHECK(s): the exclusive or of the character codes, a binary integer.
void fnZCheck(Machine& m) {
  uint16_t start;
  uint8_t len;
  if (!stringArgument(m, &start, &len)) return;
  uint8_t x = zcheckXor(m.mem + start, len);
  m.vsp = start;
  pushBinary(m, x);
}

}  // namespace tessera
