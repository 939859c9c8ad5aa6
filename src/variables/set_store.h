// The store that ends a SET argument with one plain local target, shared by
// SET and the decoded engine.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// Stores the value on top of the value stack into the plain local whose key
// (subscript count 0, name length, at most 6 name characters) lies at `list`
// right below it, then cuts the stack back to `list`.  The key's first 8
// bytes must lie inside the partition array.
void storeShortTarget(Machine& m, uint16_t list);

}  // namespace tessera
