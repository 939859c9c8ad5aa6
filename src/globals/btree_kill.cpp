// Killing a node and its descendants: the run of entries is deleted along
// the data level, emptied blocks are removed level by level, one pair of
// data blocks is merged, and the root is checked.
#include <cstring>

#include "base/errors.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/block_map.h"
#include "globals/btree.h"

namespace tessera::globals {

namespace {

// What the deletion run left behind.
struct Run {
  bool deleted = false;
  uint16_t emptied = kNone;  // first block emptied by a deletion from its position 0
  uint16_t stop = kNone;     // block holding the first entry that was kept
};

// Deletes the entries from position p on while they are `key` or its
// descendants, crossing to right siblings at the end of a block.
Run deleteRun(Machine& m, Global& g, Pos p, const uint8_t* key) {
  Run run;
  uint16_t x = p.block, pos = p.index;
  for (int steps = 0;; steps++) {
    if (steps > kMaxBlock) raise(m, kErrDisk);
    const uint8_t* blk = m.mem + getTree(m, g, x);
    if (tKind(blk) != kKindData || pos > tCount(blk)) raise(m, kErrDisk);
    uint16_t count = tCount(blk), j = pos, off = entryOffset(blk, pos);
    while (j < count && keyHasPrefix(blk + off + 2, key)) {
      off = static_cast<uint16_t>(off + entrySize(blk, off));
      j++;
    }
    uint16_t sib = tSibling(blk);
    if (j > pos) {
      deleteEntries(m, g, x, pos, static_cast<uint16_t>(j - pos));
      run.deleted = true;
      if (pos == 0 && j == count && run.emptied == kNone) run.emptied = x;
    }
    if (j < count) {
      run.stop = x;
      return run;
    }
    if (sib == kNone) return run;
    x = sib;
    pos = 0;
  }
}

// Points block `pred` at a new right sibling.
void setSibling(Machine& m, const Global& g, uint16_t pred, uint16_t sib) {
  uint16_t h = getTree(m, g, pred);
  writePointer(m.mem + h + kTSibling, sib);
  markDirtyKeepOrder(m, h);
}

// Removes the empty blocks of one level from block e on: in e's parent,
// from e's entry, empty children are unlinked, freed and their entries
// deleted, until the first child that is not empty (which gets a separator
// update); parents run out into their right siblings.  Returns the first
// parent that the visit emptied from its position 0, or kNone.
uint16_t removeEmptied(Machine& m, Global& g, uint16_t e, int level) {
  uint16_t pred = leftNeighbour(m, g, e);
  uint16_t x = tParent(m.mem + getTree(m, g, e));
  uint16_t pos = findChildEntry(m, g, x, e, nullptr);
  bool fromStart = pos == 0;
  uint16_t nextE = kNone;
  for (int steps = 0;; steps++) {
    if (steps > 2 * kMaxBlock) raise(m, kErrDisk);
    const uint8_t* px = m.mem + getIndex(m, g, x);
    if (pos >= tCount(px)) {
      if (fromStart && tCount(px) == 0 && nextE == kNone) nextE = x;
      uint16_t sib = tSibling(px);
      if (sib == kNone) return nextE;
      x = sib;
      pos = 0;
      fromStart = true;
      continue;
    }
    uint16_t c = entryChild(px, entryOffset(px, pos));
    const uint8_t* cb = m.mem + getTree(m, g, c);
    if (tCount(cb) > 0) {
      separatorUpdate(m, g, c, level);
      return nextE;
    }
    uint16_t after = tSibling(cb);
    if (pred != kNone) setSibling(m, g, pred, after);
    freeBlock(m, c);
    deleteEntries(m, g, x, pos, 1);
  }
}

// The root is freed when empty (the global goes with it), or replaced by
// its only child when it is an index block with one entry.
void checkRoot(Machine& m, Global& g) {
  const uint8_t* blk = m.mem + getTree(m, g, g.root);
  if (tFree(blk) == kTCapacity) {
    freeBlock(m, g.root);
    removeGlobal(m, g);
    return;
  }
  if (tKind(blk) != kKindIndex || tCount(blk) != 1) return;
  uint16_t old = g.root;
  uint16_t child = entryChild(blk, kTEntries);
  setParent(m, g, child, kNone);
  freeBlock(m, old);
  setRoot(m, g, child);
}

}  // namespace

void killSubtree(Machine& m, Global& g, const uint8_t* key) {
  Pos p = searchTree(m, g, key);
  if (p.block == kNone) return;
  uint16_t d = p.block;
  uint16_t left = p.index == 0 ? leftNeighbour(m, g, d) : d;
  Run run = deleteRun(m, g, p, key);
  if (!run.deleted) return;
  bool dGone = run.emptied == d && d != g.root;
  int level = 0;
  for (uint16_t e = run.emptied; e != kNone && e != g.root; level++) {
    if (level > kMaxDepth) raise(m, kErrDisk);
    e = removeEmptied(m, g, e, level);
  }
  // Without a left neighbour the pair is looked for from the first block
  // that is still there.
  if (left == kNone) left = dGone ? run.stop : d;
  if (left != kNone) mergeOnce(m, g, left);
  checkRoot(m, g);
}

}  // namespace tessera::globals
