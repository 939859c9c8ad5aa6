// Variable references: a name and its encoded subscripts, parsed from the
// text onto the value stack as one byte string whose bytes collate in M
// order.  The same key format is the key of the global file.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// With the text pointer on the first character of a variable reference (a
// letter, "%", "^" or "@"), parses it and pushes its value; error 3 (local)
// or 7 (global) when it is undefined.  In skip mode only parses.
void pushVariableValue(Machine& m);

}  // namespace tessera
