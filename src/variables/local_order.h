// $DATA and $ORDER over the local tree, for the callers outside
// variables/data_order.cpp that build a key of their own.  Keys are laid
// out as in a variable reference (variables/reference.h).
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// $DATA (0, 1, 10 or 11) of the local node whose key at `ref` takes keyLen
// bytes.
int localData(Machine& m, uint16_t ref, uint16_t keyLen);

// The next subscript of a local at the level of the last subscript of the
// key at `key` (keyLen bytes, at least one subscript), with its length byte,
// read in the node's entry; null when there is none.  The key's hint
// (symHint) is left where the search leaves it.
const uint8_t* nextLocalSubscript(Machine& m, uint16_t key, uint16_t keyLen);

}  // namespace tessera
