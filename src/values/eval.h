// The expression evaluator: reads an expression straight from the text at the
// text pointer, strictly left to right, and leaves its value on the value
// stack.  In skip mode the same parse runs but nothing is pushed or computed.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

void evaluate(Machine& m);          // any type
void evalString(Machine& m);        // then to string
void evalNumber(Machine& m);        // then to number
void evalInteger(Machine& m);       // then to binary integer
bool evalTruth(Machine& m);         // consumed; also m.argForm; true in skip mode
int32_t evalIntValue(Machine& m);   // evaluate as integer and pop (0 in skip mode)

// One operand with its unary operators (argument and name indirection).
void evalAtom(Machine& m);

// Requires the character class `cls` at the text pointer and steps past it;
// raises `err` otherwise.
void expect(Machine& m, uint8_t cls, int err);

}  // namespace tessera
