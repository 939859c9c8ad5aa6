// Killing a whole global: every block of its tree is freed depth first,
// children before their index block, then its directory entry goes.
#include "base/errors.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/block_map.h"
#include "globals/btree.h"

namespace tessera::globals {

namespace {

// Frees block b and, for an index block, its subtrees first.  A block
// reached twice is found already free by freeBlock (error 39); a cycle runs
// into the depth limit.
void freeTree(Machine& m, const Global& g, uint16_t b, int depth) {
  if (depth > kMaxDepth) raise(m, kErrDisk);
  const uint8_t* blk = m.mem + getTree(m, g, b);
  if (tKind(blk) == kKindIndex) {
    uint16_t kids[256];
    uint16_t n = tCount(blk), off = kTEntries;
    for (uint16_t i = 0; i < n; i++) {
      kids[i] = entryChild(blk, off);
      off = static_cast<uint16_t>(off + entrySize(blk, off));
    }
    for (uint16_t i = 0; i < n; i++) freeTree(m, g, kids[i], depth + 1);
  }
  freeBlock(m, b);
}

}  // namespace

void killGlobal(Machine& m, Global& g) {
  if (g.root != kNone) freeTree(m, g, g.root, 0);
  removeGlobal(m, g);
}

}  // namespace tessera::globals
