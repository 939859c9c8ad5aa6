// Searching a global's tree: within a block from its middle entry, down
// from the root, and on along the right siblings of the data level.
#include <cstring>

#include "base/errors.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/btree.h"
#include "globals/lookup_hint.h"

namespace tessera::globals {

// Finds where a key belongs in a global's tree and walks on from there. searchTree asks the lookup
// hint first and falls back on descend, which runs searchBlock in each block it passes and follows
// one child until it meets a data block. searchBlock leaves cmp 0 on a match, negative at the
// first larger entry and positive past the last one. nextEntry carries a past-the-end position
// over to the right siblings. Blocks that contradict the expected structure raise kErrDisk.
void searchBlock(const uint8_t* blk, const uint8_t* key, Pos& p, uint16_t* prevOff) {
  searchBlock(blk, SearchKey(key), p, prevOff);
}

void searchBlock(const uint8_t* blk, const SearchKey& key, Pos& p, uint16_t* prevOff) {
  uint8_t count = tCount(blk);
  // prev stays 0 when no entry is passed over, even on a direct hit on the middle entry, so
  // prevOff means something only when cmp is not 0 and index is above 0.
  uint16_t idx = 0, off = kTEntries, prev = 0;
  int c = 1;
  if (count > 0) {
    uint16_t midOff = static_cast<uint16_t>(kTEntries + get16(blk + kTMidOff));
    c = compareLead(key, blk + midOff + 2);
    if (c >= 0) {
      idx = blk[kTMidIdx];
      off = midOff;
    } else {
      c = compareLead(key, blk + off + 2);
    }
    // Most entries passed over differ from the key in the first lead.
    while (c > 0) {
      prev = off;
      off = static_cast<uint16_t>(off + entrySize(blk, off));
      // Leaving here keeps c positive, with idx equal to count, off just behind the last entry and
      // prev on the last entry.
      if (++idx >= count) break;
      const uint8_t* k = blk + off + 2;
      if (!key.noLead && k[0] != 0) {
        uint64_t o = keyLead(k);
        // c is still positive from the entry before, so the loop goes on.
        if (o < key.lead) continue;
        if (o > key.lead) {
          c = -1;
          break;
        }
        c = compareSameLead(key, k);
        continue;
      }
      c = compareKeys(key.key, k);
    }
  }
  p.index = idx;
  p.off = off;
  p.cmp = c;
  if (prevOff != nullptr) *prevOff = prev;
}

uint16_t getTreeFetched(Machine& m, const Global& g, uint16_t b) {
  uint16_t h = getTreeBlock(m, b);
  const uint8_t* blk = m.mem + h;
  if (blk[kTNameLen] != g.nameLen || !sameName(blk + kTName, g.name, g.nameLen)) raise(m, kErrDisk);
  return h;
}

uint16_t getIndex(Machine& m, const Global& g, uint16_t b) {
  uint16_t h = getTree(m, g, b);
  if (tKind(m.mem + h) != kKindIndex) raise(m, kErrDisk);
  return h;
}

// Looks for the block number and not for a key, so the entry is found even while its separator is
// out of date.
uint16_t findChildEntry(Machine& m, const Global& g, uint16_t parent, uint16_t child, uint16_t* offOut) {
  uint16_t h = getIndex(m, g, parent);
  const uint8_t* blk = m.mem + h;
  uint16_t off = kTEntries;
  for (uint16_t i = 0; i < tCount(blk); i++) {
    if (entryChild(blk, off) == child) {
      if (offOut != nullptr) *offOut = off;
      return i;
    }
    off = static_cast<uint16_t>(off + entrySize(blk, off));
  }
  raise(m, kErrDisk);  // the parent does not know the child
}

namespace {

// The descent from the root for the key, its leads worked out in sk.
Pos descend(Machine& m, const Global& g, const uint8_t* key, const SearchKey& sk) {
  Pos p;
  // A global without a root skips the loop and returns this kNone, which killSubtree tests for.
  p.block = kNone;
  PathNote note;
  uint16_t b = g.root, parent = kNone;
  for (int depth = 0; b != kNone; depth++) {
    if (depth >= kMaxDepth) raise(m, kErrDisk);
    uint16_t h = getTree(m, g, b);
    const uint8_t* blk = m.mem + h;
    if (tParent(blk) != parent) raise(m, kErrDisk);
    uint16_t prevOff = 0;
    searchBlock(blk, sk, p, &prevOff);
    p.block = b;
    if (tKind(blk) == kKindData) {
      // Entries out of order would send searches and walks astray.
      if (!entriesAscending(m, h)) raise(m, kErrDisk);
      if (p.cmp > 0 && p.index >= tCount(blk)) checkPastEnd(m, g, blk, key);
      keepPath(m, g, note, b, h, p, prevOff);
      return p;
    }
    if (tCount(blk) == 0) raise(m, kErrDisk);  // an index block always has entries
    // Takes the last entry not above the key, or the first when the key is below them all. With
    // separators 10, 20, 30, key 25 stops at index 2 and goes down through entry 1; key 5 goes
    // through entry 0.
    uint16_t j = p.cmp == 0 ? p.index : (p.index == 0 ? 0 : static_cast<uint16_t>(p.index - 1));
    uint16_t at = p.cmp == 0 ? p.off : (p.index == 0 ? static_cast<uint16_t>(kTEntries) : prevOff);
    noteIndexLevel(m, note, b, h, at, j);
    parent = b;
    b = entryChild(blk, at);
    if (b == parent) raise(m, kErrDisk);
  }
  return p;
}

}  // namespace

Pos searchTree(Machine& m, const Global& g, const uint8_t* key) {
  Pos p;
  if (hintSearch(m, g, key, p)) return p;
  return descend(m, g, key, SearchKey(key));
}

Pos descendTree(Machine& m, const Global& g, const uint8_t* key) {
  return descend(m, g, key, SearchKey(key, SearchKey::InKeyBuffer{}));
}

bool nextEntry(Machine& m, const Global& g, Pos& p, bool step) {
  const uint8_t* blk = m.mem + getTree(m, g, p.block);
  if (tKind(blk) != kKindData || p.index > tCount(blk)) raise(m, kErrDisk);
  // A position already past the end has no entry to step over; the loop below moves it to the next
  // block's first entry, which is then not skipped.
  if (step && p.index < tCount(blk)) {
    p.off = static_cast<uint16_t>(p.off + entrySize(blk, p.off));
    p.index++;
  }
  uint8_t last[kKeyRoom];
  bool haveLast = false;
  for (int steps = 0; p.index >= tCount(blk); steps++) {
    if (steps > kMaxBlock) raise(m, kErrDisk);
    // An empty block leaves the earlier last key in place, so the order check also spans empty
    // blocks.
    if (tCount(blk) > 0) {
      uint16_t lo = entryOffset(blk, static_cast<uint16_t>(tCount(blk) - 1));
      std::memcpy(last, blk + lo + 2, keyLength(blk + lo + 2));
      haveLast = true;
    }
    uint16_t sib = tSibling(blk);
    checkSibling(m, g, p.block, blk, sib);
    if (sib == kNone) return false;
    blk = m.mem + getTree(m, g, sib);
    if (tKind(blk) != kKindData) raise(m, kErrDisk);
    // Keys rise along a level: a sibling chain that goes back is damaged.
    if (haveLast && tCount(blk) > 0 && compareKeys(blk + kTEntries + 2, last) <= 0) raise(m, kErrDisk);
    p.block = sib;
    p.index = 0;
    p.off = kTEntries;
  }
  return true;
}

}  // namespace tessera::globals
