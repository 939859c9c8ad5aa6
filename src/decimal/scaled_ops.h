// The numeric operators on operands with fraction digits, computed with
// native 64- and 128-bit integers instead of digit strings.  An operand is
// value / 10^frac with |value| below 10^18 and frac at most 18; every result
// (its digits, scale, sign and form on the stack, its rounding to 9
// significant digits) and every error are those of the packed-decimal path.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// `a op b` (op a char class code 5..14, `negated` inverting a truth result),
// the operands' fraction-digit counts aFrac and bFrac; pushes the result with
// the stack check of the packed path.  Errors 2 and 17.
void scaledNumericOp(Machine& m, uint8_t op, bool negated, int64_t a, int aFrac, int64_t b, int bFrac);

}  // namespace tessera
