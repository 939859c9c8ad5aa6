// How many blocks a change of a tree may take at most, so that a store
// that could run out of blocks midway is refused, and the merge after a
// KILL left out, before anything is changed.
#include <cstring>

#include "base/errors.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/btree.h"

namespace tessera::globals {

namespace {

struct Block {
  uint8_t b[kBlockSize];
};

// Removes entry k from block bytes.
void localDelete(uint8_t* blk, uint16_t k) {
  uint8_t count = tCount(blk);
  uint16_t from = entryOffset(blk, k);
  uint16_t to = static_cast<uint16_t>(from + entrySize(blk, from));
  uint16_t end = static_cast<uint16_t>(entryOffset(blk, count) + 2);
  std::memmove(blk + from, blk + to, end - to);
  finishBlock(blk, static_cast<uint8_t>(count - 1));
}

// Size of the index entry for a key.
int indexEntrySize(const uint8_t* key) { return 2 + keyLength(key) + 3; }

// The blocks taken above block b by what it sends up: after a split of b
// its parent gets two separators (of any size), otherwise b's separator is
// replaced when `moves`.  Each index block that might not take them may
// split and send the same further up; a root that may split needs a new one.
uint16_t blocksAbove(Machine& m, const Global& g, uint16_t b, bool splits, bool moves) {
  uint16_t need = 0;
  for (int level = 0; splits || moves; level++) {
    if (level > kMaxDepth) raise(m, kErrDisk);
    uint16_t parent = tParent(m.mem + getTree(m, g, b));
    if (parent == kNone) return splits ? static_cast<uint16_t>(need + 1) : need;
    int growth = splits ? 2 * kMaxIndexEntry : kMaxIndexEntry;
    moves = findChildEntry(m, g, parent, b, nullptr) == 0;  // the parent's first key changes
    splits = tFree(m.mem + getIndex(m, g, parent)) < growth + 2;
    if (splits) need++;
    b = parent;
  }
  return need;
}

// Whether the parent p of the full data block d (its bytes `blk`, about to
// take `entry` at k) may have to split for the two separators d's split
// gives it: d's own, brought up to d's new first key (*moved), and the new
// block's first key.
bool parentMaySplit(Machine& m, const Global& g, uint16_t d, const uint8_t* blk, uint16_t k, const uint8_t* entry,
                    uint16_t p, bool* moved) {
  uint16_t mi = splitIndex(blk, k);
  const uint8_t* rightKey = k == mi + 1 ? entry + 2 : blk + entryOffset(blk, k <= mi ? mi : mi + 1) + 2;
  const uint8_t* firstKey = k == 0 ? entry + 2 : blk + kTEntries + 2;
  uint16_t off = 0;
  findChildEntry(m, g, p, d, &off);
  const uint8_t* pb = m.mem + getIndex(m, g, p);
  int room = tFree(pb);
  *moved = compareKeys(pb + off + 2, firstKey) != 0;
  if (*moved) {
    room += entrySize(pb, off) - indexEntrySize(firstKey);
    if (room < 2) return true;
  }
  return indexEntrySize(rightKey) + 2 > room;
}

}  // namespace

void reserveForStore(Machine& m, const Global& g, const Pos& p, const uint8_t* entry) {
  const uint8_t* blk = m.mem + getTree(m, g, p.block);
  // Fits, over the entry it replaces: no block needed.
  if (get16(entry) + 2 <= tFree(blk) + (p.cmp == 0 && p.index < tCount(blk) ? entrySize(blk, p.off) : 0)) return;
  Block d;
  std::memcpy(d.b, blk, kBlockSize);
  if (p.cmp == 0) localDelete(d.b, p.index);
  if (get16(entry) + 2 <= tFree(d.b)) return;  // fits: no block needed
  uint16_t parent = tParent(d.b), need = 2;      // a root splits under a new root
  if (parent != kNone) {
    bool moved = false;
    bool splits = parentMaySplit(m, g, p.block, d.b, p.index, entry, parent, &moved);
    bool moves = moved && findChildEntry(m, g, parent, p.block, nullptr) == 0;
    need = static_cast<uint16_t>(1 + (splits ? 1 : 0) + blocksAbove(m, g, parent, splits, moves));
  }
  if (m.gf.freeCount < need) raise(m, kErrGlobalsFull);
}

uint16_t blocksForSeparator(Machine& m, const Global& g, uint16_t b) { return blocksAbove(m, g, b, false, true); }

}  // namespace tessera::globals
