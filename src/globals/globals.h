// What the rest of the interpreter calls on the global file as a whole.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// Writes every changed block back and closes GLOBALS.DAT (HALT, the end of
// the interpreter, ZOPTION); nothing happens when it is not open.  Error 39
// when a block cannot be written (the file is closed all the same).
void globalsClose(Machine& m);

// The number of free blocks of the global file, opening it first (error 37
// without GLOBALS.DAT); the value of $ZCOUNT.
uint16_t globalsFreeCount(Machine& m);

}  // namespace tessera
