// The exact integer engine of the numeric operators.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// Smallest and largest operand the integer engine takes.
constexpr int32_t kSmallMin = -32768;
constexpr int32_t kSmallMax = 32767;

// Computes `a op b` (op a char class code 5..14 other than "/"; `negated`
// inverts a truth result) and pushes the binary integer.  Error 17.
void fastNumericOp(Machine& m, uint8_t op, bool negated, int32_t a, int32_t b);

}  // namespace tessera
