// The one merge after a KILL: a data block and its right sibling (or its
// left neighbour and itself) become one block when their entries fit.
#include <cstring>

#include "base/errors.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/block_map.h"
#include "globals/btree.h"

namespace tessera::globals {

namespace {

struct Block {
  uint8_t b[kBlockSize];
};

// Appends the entries of `right` to `left` and takes over its sibling.
void appendEntries(uint8_t* left, const uint8_t* right) {
  uint16_t nl = tCount(left), nr = tCount(right);
  uint16_t at = entryOffset(left, nl);
  std::memcpy(left + at, right + kTEntries, entriesBytes(right, nr));
  std::memcpy(left + kTSibling, right + kTSibling, 3);
  finishBlock(left, static_cast<uint8_t>(nl + nr));
}

}  // namespace

void mergeOnce(Machine& m, Global& g, uint16_t l) {
  uint16_t a = l, b = tSibling(m.mem + getTree(m, g, l));
  if (b == kNone) {
    b = l;
    a = leftNeighbour(m, g, l);
    if (a == kNone) return;
  }
  Block left, right;
  std::memcpy(left.b, m.mem + getTree(m, g, a), kBlockSize);
  std::memcpy(right.b, m.mem + getTree(m, g, b), kBlockSize);
  if (tKind(left.b) != tKind(right.b)) raise(m, kErrDisk);
  if (tFree(left.b) + tFree(right.b) < kTCapacity + 2) return;
  uint16_t pa = tParent(left.b), pb = tParent(right.b);
  if (pb == kNone) raise(m, kErrDisk);
  uint16_t i = findChildEntry(m, g, pb, b, nullptr);
  // The right block's parent must keep an entry: an index block is never
  // left empty inside the tree.
  if (pb != pa && tCount(m.mem + getIndex(m, g, pb)) == 1) return;
  // When the right block is its parent's first child, that parent's
  // separator must follow the keys moved left: the merge is not made when
  // the splits this may cause could find no blocks (the merge frees one).
  if (i == 0 && m.gf.freeCount + 1 < blocksForSeparator(m, g, pb)) return;

  appendEntries(left.b, right.b);
  putBlock(m, a, left.b);
  if (tKind(left.b) == kKindIndex) {
    for (uint16_t k = 0, off = kTEntries; k < tCount(left.b); k++) {
      setParent(m, g, entryChild(left.b, off), a);
      off = static_cast<uint16_t>(off + entrySize(left.b, off));
    }
  }
  freeBlock(m, b);
  deleteEntries(m, g, pb, i, 1);
  if (i == 0 && tCount(m.mem + getIndex(m, g, pb)) > 0) separatorUpdate(m, g, pb, 0);

  pa = tParent(m.mem + getTree(m, g, a));
  if (pa != kNone && pa == g.root && tCount(m.mem + getIndex(m, g, pa)) == 1) {
    setParent(m, g, a, kNone);
    freeBlock(m, pa);
    setRoot(m, g, a);
  }
}

}  // namespace tessera::globals
