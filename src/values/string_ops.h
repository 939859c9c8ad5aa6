// The string operators _ = [ ] (and the negated forms), and negation of a
// number for the unary minus.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// Pops the right text, the operator byte and the left text; pushes the result.
void applyStringOp(Machine& m, uint8_t op);
// With the text pointer on the operator `op` of a string comparison (= [ ]
// or a negated form) and the left text on top of the stack: when a string
// literal follows, compares with its text where it stands, with the result,
// the text position and the stack top of pushing the operator and the
// literal and applying the operator.  False, with nothing consumed, for
// another operator or operand and for a literal that holds a doubled
// quote, that does not end well or that the room left might not hold: the
// general way takes those, and their errors.
bool compareWithLiteral(Machine& m, uint8_t op);
// The comparison `base` (the char class of = [ or ]) of the texts a and b.
bool textComparison(Machine& m, uint8_t base, const uint8_t* a, int la, const uint8_t* b, int lb);
// Negates the number (type 4 or 5) on top of the stack; zero stays zero.
void negateNumber(Machine& m);

}  // namespace tessera
