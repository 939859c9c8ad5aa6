// The numeric cores of $ZMATH, $ZADD and $ZCHECK.  $ZMATH works with the
// exact decimal operations, keeping intermediate results to 12 significant
// digits.
#pragma once

#include <cstdint>

#include "decimal/decimal.h"

namespace tessera {

struct Machine;

// $ZMATH(n,x): 1 square root, 2 natural logarithm, 3 exponential; error 30
// for another n, 20 outside the domain, 2 when the result does not fit.
Decimal zmathCompute(Machine& m, int32_t n, const Decimal& x);
Decimal zmathSqrt(Machine& m, const Decimal& x);
Decimal zmathLn(Machine& m, const Decimal& x);
Decimal zmathExp(Machine& m, const Decimal& x);

// Unsigned 16-bit sum and exclusive or of the character codes.
uint16_t zaddSum(const uint8_t* s, uint8_t n);
uint8_t zcheckXor(const uint8_t* s, uint8_t n);

}  // namespace tessera
