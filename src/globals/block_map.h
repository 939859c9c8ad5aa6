// The block map of the global file: allocating the lowest free block and
// freeing a block, with the free count kept in memory and in block 0.
#pragma once

#include <cstdint>

#include "base/partition.h"

namespace tessera::globals {

// The lowest-numbered free block, now in use; error 50 when the free count
// is 0, error 39 when the map disagrees with the count.
uint16_t allocBlock(Machine& m);
// Marks block b free and drops its cached copy unwritten; error 39 for a
// block that cannot be freed (block 0, a map block, a block already free).
void freeBlock(Machine& m, uint16_t b);

// The first directory block (kNone when the file holds no global).
uint16_t firstDirectory(const Machine& m);
// Points block 0 (and the file state) at a new first directory block.
void setFirstDirectory(Machine& m, uint16_t b);

}  // namespace tessera::globals
