// What the rest of the interpreter calls on the global file as a whole.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// Writes every changed block back and closes GLOBALS.DAT (HALT, the end of
// the interpreter, ZOPTION); nothing happens when it is not open.  Error 39
// when a block cannot be written: the file then stays open with the blocks
// not written still cached, for the next close to try again.
void globalsClose(Machine& m);

// The number of free blocks of the global file, opening it first (error 37
// without GLOBALS.DAT); the value of $ZCOUNT.
uint16_t globalsFreeCount(Machine& m);

// Calls `visit` with the name of every global, in the stored order of the
// directory (VIEW 2), opening the file first.  The names of one directory
// block are copied out before they are visited, so `visit` may write output.
void globalsForEachName(Machine& m, void (*visit)(Machine& m, const uint8_t* name, uint8_t len, void* ctx),
                        void* ctx);


}  // namespace tessera
