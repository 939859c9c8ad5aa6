// Visiting the names of all globals in the stored order of the directory.
#include <cstring>

#include "base/errors.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/block_map.h"
#include "globals/globals.h"

namespace tessera {

// Follows the directory chain block by block, taking names and next pointer out of the cached
// block before the first callback, so nothing is read through that pointer afterwards.
void globalsForEachName(Machine& m, void (*visit)(Machine& m, const uint8_t* name, uint8_t len, void* ctx),
                        void* ctx) {
  using namespace globals;
  openGlobals(m);
  int steps = 0;
  for (uint16_t b = firstDirectory(m); b != kNone;) {
    // A chain with more steps than there are block numbers must loop, so it ends in an error.
    if (++steps > kMaxBlock) raise(m, kErrDisk);
    uint8_t names[kDirMaxEntries][1 + kMaxName];
    const uint8_t* d = m.mem + getDirBlock(m, b);
    uint8_t n = d[kDirCount];
    for (uint8_t i = 0; i < n; i++) std::memcpy(names[i], d + kDirEntries + i * kDirEntrySize, 1 + kMaxName);
    b = static_cast<uint16_t>(readPointer(d + kDirNext));
    for (uint8_t i = 0; i < n; i++) visit(m, names[i] + 1, names[i][0], ctx);
  }
}

}  // namespace tessera
