// The numeric operators on operands of at most 18 digits, computed with
// native 64- and 128-bit integers instead of digit strings.  Operands are
// binary integers, or decimal numbers of at most 18 digits and 18 fraction
// digits (those with fraction digits go to scaled_ops.h); the engine
// choice, every result (its form, its rounding to 9 significant digits, the
// trailing zero digits it keeps) and every error are those of the
// packed-decimal path.
#pragma once

#include <cstdint>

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

// --- integer results held as values ------------------------------------------
// A chain of numeric operators on integers may keep each result as a value
// until the next operator has used it; these give exactly what the stack
// would have held.

// Reads the number ending just below `end` when it is a binary integer, or
// a decimal number without fraction digits that applyIntegerOp takes: *v
// gets its value, *start its first byte.  False for any other value.
bool readIntegerAt(const Machine& m, uint16_t end, int64_t* v, uint16_t* start);

// `a code b` on two such integers (code as the operator byte), when its
// result is a binary integer, or a decimal integer below 10^9 in magnitude,
// and no error is raised: *r gets the value and *binary its form.  False
// otherwise; the general path then gives the result or the error.
bool integerStep(uint8_t code, int64_t a, int64_t b, int64_t* r, bool* binary);

// Bytes such a result takes on the stack.
int integerResultSize(int64_t v, bool binary);

// Pushes such a result as the operators push it (with their stack check).
void pushIntegerResult(Machine& m, int64_t v, bool binary);

}  // namespace tessera
