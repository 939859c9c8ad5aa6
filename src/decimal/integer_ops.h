// The numeric operators on integer operands of at most 18 digits, computed
// with native 64- and 128-bit integers instead of digit strings.  Operands
// are binary integers, or decimal numbers without fraction digits; the
// engine choice, every result (its form, its rounding to 9 significant
// digits, the trailing zero digits it keeps) and every error are those of
// the packed-decimal path.
#pragma once

namespace tessera {

struct Machine;

// Pops the right operand, the operator byte and the left operand and pushes
// the result, when both operands are such integers; false, with nothing
// changed, for any other operands (and for an operator code outside the
// table, which the general path reports).
bool applyIntegerOp(Machine& m);

// The numeric operator on any operands: the integer engine when it takes
// them, the packed-decimal path otherwise.
void applyNumericOperator(Machine& m);

}  // namespace tessera
