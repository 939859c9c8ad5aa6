// The bytes of a new, empty global file.
#pragma once

#include <cstdint>
#include <vector>

namespace tessera::globals {

// Most free blocks a file can offer: blocks 2..10922 beside blocks 0 and 1.
constexpr uint16_t kMaxFreeBlocks = 10921;
// Most free blocks block 0 alone can map: blocks 1..6087.
constexpr uint16_t kBlock0MaxFree = 6087;

// An empty file with n free blocks: block 0 (no directory, free count n,
// blocks 1..n free) or, when n exceeds 6087, block 0 and map block 1 with
// blocks 2..n+1 free.  False when n exceeds 10921.
bool emptyGlobalFile(uint16_t n, std::vector<uint8_t>& out);

}  // namespace tessera::globals
