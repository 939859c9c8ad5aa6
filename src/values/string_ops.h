// The string operators _ = [ ] (and the negated forms), and negation of a
// number for the unary minus.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// Pops the right text, the operator byte and the left text; pushes the result.
void applyStringOp(Machine& m, uint8_t op);
// Negates the number (type 4 or 5) on top of the stack; zero stays zero.
void negateNumber(Machine& m);

}  // namespace tessera
