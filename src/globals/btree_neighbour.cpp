// The left neighbour of a block: up through the parents until the path
// came through an entry other than the first, one step left (past empty
// children), then down along the last entries to the starting level.
#include "base/errors.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/btree.h"

namespace tessera::globals {

namespace {

// The children of index block p, in entry order; returns their number.
uint16_t childrenOf(Machine& m, const Global& g, uint16_t p, uint16_t* kids) {
  const uint8_t* blk = m.mem + getIndex(m, g, p);
  uint16_t n = tCount(blk), off = kTEntries;
  for (uint16_t i = 0; i < n; i++) {
    kids[i] = entryChild(blk, off);
    off = static_cast<uint16_t>(off + entrySize(blk, off));
  }
  return n;
}

// Goes down `levels` levels from block c along the last entries.
uint16_t descendRightmost(Machine& m, const Global& g, uint16_t c, int levels) {
  for (int i = 0; i < levels; i++) {
    const uint8_t* blk = m.mem + getIndex(m, g, c);
    if (tCount(blk) == 0) return kNone;
    c = entryChild(blk, entryOffset(blk, static_cast<uint16_t>(tCount(blk) - 1)));
  }
  return c;
}

}  // namespace

uint16_t leftNeighbour(Machine& m, const Global& g, uint16_t b) {
  uint16_t kids[256];
  uint16_t cur = b;
  for (int up = 0; up < kMaxDepth; up++) {
    uint16_t parent = tParent(m.mem + getTree(m, g, cur));
    if (parent == kNone) return kNone;
    uint16_t i = findChildEntry(m, g, parent, cur, nullptr);
    childrenOf(m, g, parent, kids);
    while (i > 0) {
      uint16_t c = kids[--i];
      if (tCount(m.mem + getTree(m, g, c)) > 0) return descendRightmost(m, g, c, up);
    }
    cur = parent;
  }
  raise(m, kErrDisk);
}

}  // namespace tessera::globals
