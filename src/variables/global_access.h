// The global accesses that the variable commands and functions make, provided
// by the global database (src/globals).  Every one is given a resolved key
// (variables/naked.h): the offset of a key laid out as in a variable
// reference (subscript count, name length 1..8 with its top bit clear, name,
// subscripts; no reference length), with a global key size of at most 100.
// The key may lie on the value stack below its top or in the naked
// indicator; it must not be changed.  Each opens the global file when it is
// not open (error 37) and may raise the errors of the global file.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// Pushes the node's stored value and returns true, or pushes nothing and
// returns false when the global or the node does not exist.
bool globalFetch(Machine& m, uint16_t key);

// Stores the value on top of the value stack as the node's value (adding
// the global when it is new); the value stays on the stack.  Raises error 50
// after the store when fewer than 7 free blocks remain.
void globalStore(Machine& m, uint16_t key);

// Kills the node and all its descendants; without subscripts the whole
// global.  Killing what does not exist is no error.
void globalKill(Machine& m, uint16_t key);

// $DATA of the node: 0, 1, 10 or 11.
int globalData(Machine& m, uint16_t key);

// The key (offset of the subscript count byte of the entry, in a block
// buffer) of the first node whose key sorts strictly after `key`, crossing
// to the right sibling at the end of a data block; 0 when there is none or
// the global does not exist.  Valid until the next pool allocation.
uint16_t globalNextKey(Machine& m, uint16_t key);

}  // namespace tessera
