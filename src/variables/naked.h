// Resolving a global reference into the key of a global access, and the
// naked indicator that ^(...) is expanded from.
//
// Naked indicator, in the partition at kNakedBuf:
//   0  position of the last subscript's length byte, from kNakedBuf
//   1  global key size without the last subscript
//   2  the last subscripted global reference resolved, as a key: subscript
//      count, name length, name, subscripts
// m.nakedLen is the number of bytes of that key, 0 while none has been
// resolved; it is never emptied afterwards.
//
// Global key size: 3 + the sum over all subscripts of (encoded length + 1),
// the size of the key part of an entry in the global file; at most 100.
#pragma once

#include <cstdint>

#include "base/partition.h"

namespace tessera {

constexpr uint16_t kNakedKey = kNakedBuf + 2;
constexpr uint8_t kMaxGlobalKey = 100;

// Resolves the global reference whose key is at `ref` (name length's top bit
// clear) for an access: returns the offset of the key to use (`ref` itself
// for a name without subscripts, otherwise the naked indicator's key, which
// then holds the full reference).  Errors 15 and 36.
uint16_t resolveGlobalKey(Machine& m, uint16_t ref);

// Global key size of a key.
uint16_t globalKeySize(const Machine& m, uint16_t key);

}  // namespace tessera
