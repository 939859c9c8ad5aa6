// The numeric binary operators + - * / # \ & ! < > and their negated forms
// (operator code + 50): an exact 16-bit fast path on binary integers, and
// packed-BCD decimal arithmetic rounded to 9 significant digits.
#pragma once

#include <cstdint>

#include "decimal/decimal.h"

namespace tessera {

struct Machine;

// Pops the right operand, the operator byte and the left operand (both
// already numbers) and pushes the result.
void applyNumericOp(Machine& m);

// Decimal operations without the 9-digit rounding (used by $ZMATH and FOR):
// sums, differences and products exact (error 2 beyond 28 digits), quotients
// to 12 significant digits, truncated.  Errors 2 and 17.
void decAdd(Machine& m, const Decimal& a, const Decimal& b, Decimal& r);
void decSub(Machine& m, const Decimal& a, const Decimal& b, Decimal& r);
void decMul(Machine& m, const Decimal& a, const Decimal& b, Decimal& r);
void decDiv(Machine& m, const Decimal& a, const Decimal& b, Decimal& r);
// -1, 0 or 1 by value.
int decCompare(const Decimal& a, const Decimal& b);

}  // namespace tessera
