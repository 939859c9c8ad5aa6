// Inserting entries: in place when they fit, otherwise by splitting the
// block (the append split keeps blocks full for ascending keys), then
// bringing separators up to date and growing a new root when the root split.
#include <cstring>

#include "base/assert.h"
#include "base/errors.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/block_map.h"
#include "globals/btree.h"
#include "globals/lookup_hint.h"

namespace tessera::globals {

namespace {

struct Block {
  uint8_t b[kBlockSize];
};

// Where entry k of a block lies, and the entry before it (0 at k = 0).
struct Slot {
  uint16_t off = kTEntries;
  uint16_t prev = 0;
};

// The slot of entry k, found by walking the entries.
Slot slotOf(const uint8_t* blk, uint16_t k) {
  Slot at;
  for (uint16_t i = 0; i < k; i++) {
    at.prev = at.off;
    at.off = static_cast<uint16_t>(at.off + get16(blk + at.off));
  }
  return at;
}

// End of the entries (the zero word) of a sound block, from its free bytes.
inline uint16_t entriesEnd(const uint8_t* blk) { return static_cast<uint16_t>(kTEntries + kTCapacity - tFree(blk)); }

// The offset of the middle entry once an entry of s bytes is inserted at
// slot `at`, index k, of a sound block: from the middle entry before, or 0
// when only a walk finds it (the new middle entry lies above k and below
// the old one).
uint16_t middleAfterInsert(const uint8_t* blk, uint16_t k, Slot at, uint16_t s) {
  uint16_t count = tCount(blk), mid = blk[kTMidIdx];
  uint16_t midOff = static_cast<uint16_t>(kTEntries + get16(blk + kTMidOff));
  uint16_t newMid = static_cast<uint16_t>((count + 1) / 2);
  if (newMid < k) return newMid == mid ? midOff : static_cast<uint16_t>(midOff + entrySize(blk, midOff));
  if (newMid == k) return at.off;
  return newMid == mid ? 0 : static_cast<uint16_t>(midOff + s);
}

// Inserts an entry at slot `at`, index k, of sound block bytes that have
// room for it.
void localInsertAt(uint8_t* blk, uint16_t k, Slot at, const uint8_t* entry) {
  uint16_t s = get16(entry), end = entriesEnd(blk);
  uint16_t midOff = middleAfterInsert(blk, k, at, s);
  std::memmove(blk + at.off + s, blk + at.off, end + 2 - at.off);
  std::memcpy(blk + at.off, entry, s);
  uint8_t count = static_cast<uint8_t>(tCount(blk) + 1);
  if (midOff == 0) {
    finishBlockAt(blk, count, static_cast<uint16_t>(end + s));
    return;
  }
  TESSERA_ASSERT(midOff == entryOffset(blk, count / 2));
  put16(blk + end + s, 0);
  blk[kTCount] = count;
  put16(blk + kTFree, static_cast<uint16_t>(kTCapacity - (end + s - kTEntries)));
  blk[kTMidIdx] = static_cast<uint8_t>(count / 2);
  put16(blk + kTMidOff, static_cast<uint16_t>(midOff - kTEntries));
}

// Inserts an entry at position k of sound block bytes that have room for it.
void localInsert(uint8_t* blk, uint16_t k, const uint8_t* entry) { localInsertAt(blk, k, slotOf(blk, k), entry); }

// The child named by an index entry held outside a block.
uint16_t childOfEntry(const uint8_t* entry) {
  return static_cast<uint16_t>(readPointer(entry + get16(entry) - 3));
}

// Inserts in place when the entry fits (size <= free bytes - 2); an index
// entry's child then records this block as its parent.  Entry k is at
// `off` when that is given (0: found by walking), and the entry before it
// is walked to unless the remembered position knows it.
bool insertInPlace(Machine& m, const Global& g, uint16_t b, uint16_t k, const uint8_t* entry, uint16_t off) {
  uint16_t h = getTree(m, g, b);
  uint8_t* blk = m.mem + h;
  if (k > tCount(blk)) raise(m, kErrDisk);
  if (get16(entry) + 2 > tFree(blk)) return false;
  Slot at;
  at.off = off;
  at.prev = k == 0 ? 0 : hintPrevOff(m, b, k, off);
  if (off < kTEntries || (k > 0 && at.prev < kTEntries)) at = slotOf(blk, k);
  uint16_t end = entriesEnd(blk);
  if (k == tCount(blk) ? at.off != end : at.off >= end) raise(m, kErrDisk);
  if (k == 0 && at.off != kTEntries) raise(m, kErrDisk);
  bool ascending = (bufferState(m, h) & kStateOrder) == kStateOrder;
  localInsertAt(blk, k, at, entry);
  markDirty(m, h);
  keepOrderAfterInsert(m, h, k, at.off, at.prev, ascending);
  hintEntriesChanged(m, b, k);
  if (tKind(blk) == kKindIndex) setParent(m, g, childOfEntry(entry), b);
  return true;
}

// Copies the first key of block b into key.
void firstKey(Machine& m, const Global& g, uint16_t b, uint8_t* key) {
  const uint8_t* blk = m.mem + getTree(m, g, b);
  if (tCount(blk) == 0) raise(m, kErrDisk);
  std::memcpy(key, blk + kTEntries + 2, keyLength(blk + kTEntries + 2));
}

// Copies into key the lowest key under block b: for an index block the
// first key of the leftmost data block below it, since keys stored into a
// first child may lie below the first entry of its parent.  An empty block
// on the way (in the middle of a kill) stops the descent at its parent.
void lowestKeyBelow(Machine& m, const Global& g, uint16_t b, uint8_t* key) {
  for (int depth = 0; depth <= kMaxDepth; depth++) {
    const uint8_t* blk = m.mem + getTree(m, g, b);
    if (tCount(blk) == 0) return;
    std::memcpy(key, blk + kTEntries + 2, keyLength(blk + kTEntries + 2));
    if (tKind(blk) == kKindData) return;
    b = entryChild(blk, kTEntries);
  }
  raise(m, kErrDisk);
}

// Every child of index block r records r as its parent.
void reparentChildren(Machine& m, const Global& g, uint16_t r) {
  uint16_t kids[256];
  const uint8_t* blk = m.mem + getIndex(m, g, r);
  uint16_t n = tCount(blk), off = kTEntries;
  for (uint16_t i = 0; i < n; i++) {
    kids[i] = entryChild(blk, off);
    off = static_cast<uint16_t>(off + entrySize(blk, off));
  }
  for (uint16_t i = 0; i < n; i++) setParent(m, g, kids[i], r);
}

// A new root over b and r (r's index entry given); b and r become its
// children and the directory entry names it.
void newRoot(Machine& m, Global& g, uint16_t b, uint16_t r, const uint8_t* entryR) {
  uint16_t q = allocBlock(m);
  Block root;
  initTreeBlock(root.b, g.name, g.nameLen, kKindIndex, kFlagRightmost);
  localInsert(root.b, 0, entryR);
  uint8_t key[kKeyRoom], entryB[kMaxIndexEntry];
  firstKey(m, g, b, key);
  makeIndexEntry(key, b, entryB);
  localInsert(root.b, 0, entryB);
  putBlock(m, q, root.b);
  setParent(m, g, r, q);
  setParent(m, g, b, q);
  setRoot(m, g, q);
}

// Divides the full block b between itself and the new block r at the split
// entry; returns where the entry goes: into b at k, or into r (*intoRight)
// at the returned position.
uint16_t divide(Machine& m, const Global& g, uint16_t b, uint16_t r, uint16_t k, const uint8_t* entry,
                bool* intoRight, bool* rightIsIndex) {
  Block left, right;
  uint16_t h = getTree(m, g, b);
  std::memcpy(left.b, m.mem + h, kBlockSize);
  // Each half of a checked block is sound, and its entries ascend when the
  // whole block's did.
  uint8_t state = bufferState(m, h);
  uint8_t known = static_cast<uint8_t>(state & kStateChecked);
  if ((state & kStateOrder) == kStateOrder) known = static_cast<uint8_t>(known | kStateOrder);
  uint16_t n = tCount(left.b);
  uint16_t mi = splitIndex(left.b, k);
  uint16_t keep = k <= mi ? mi : static_cast<uint16_t>(mi + 1);
  uint16_t from = entryOffset(left.b, keep), end = entryOffset(left.b, n);
  std::memset(right.b, 0, kBlockSize);
  std::memcpy(right.b + kTEntries, left.b + from, end - from);
  std::memcpy(right.b + kTNameLen, left.b + kTNameLen, kTCount - kTNameLen);
  std::memcpy(right.b + kTKind, left.b + kTKind, kTEntries - kTKind);
  std::memcpy(right.b + kTSibling, left.b + kTSibling, 3);
  finishBlock(right.b, static_cast<uint8_t>(n - keep));
  finishBlock(left.b, static_cast<uint8_t>(keep));
  left.b[kTFlags] = static_cast<uint8_t>(left.b[kTFlags] & ~kFlagRightmost);
  writePointer(left.b + kTSibling, r);
  *intoRight = k > mi;
  *rightIsIndex = tKind(right.b) == kKindIndex;
  // Either half takes the entry: each keeps at most half of the bytes, and
  // no entry is larger than half a block.
  if (get16(entry) + 2 > tFree(*intoRight ? right.b : left.b)) raise(m, kErrDisk);
  putBlock(m, b, left.b, known);
  putBlock(m, r, right.b, known);
  return *intoRight ? static_cast<uint16_t>(k - mi - 1) : k;
}

// Splits the full block b that must take `entry` at position k, then links
// the new right half into the parent (or under a new root).
void split(Machine& m, Global& g, uint16_t b, uint16_t k, const uint8_t* entry, int level) {
  uint16_t n = tCount(m.mem + getTree(m, g, b));
  if (n == 0 || k > n) raise(m, kErrDisk);
  uint16_t r = allocBlock(m);
  bool intoRight = false, rightIsIndex = false;
  uint16_t at = divide(m, g, b, r, k, entry, &intoRight, &rightIsIndex);
  insertEntry(m, g, intoRight ? r : b, at, entry, level);
  if (rightIsIndex) reparentChildren(m, g, r);
  separatorUpdate(m, g, b, level);

  uint8_t key[kKeyRoom], entryR[kMaxIndexEntry];
  firstKey(m, g, r, key);
  makeIndexEntry(key, r, entryR);
  uint16_t parent = tParent(m.mem + getTree(m, g, b));
  if (parent == kNone) {
    newRoot(m, g, b, r, entryR);
    return;
  }
  Pos p;
  searchBlock(m.mem + getIndex(m, g, parent), key, p, nullptr);
  insertEntry(m, g, parent, p.index, entryR, level + 1);
}

}  // namespace

// Index of the split entry: the first entry at which twice the running sum
// of sizes reaches the bytes used; the last entry for an append split.
uint16_t splitIndex(const uint8_t* blk, uint16_t k) {
  uint16_t n = tCount(blk);
  if (k == n && tRightmost(blk)) return static_cast<uint16_t>(n - 1);
  uint32_t used = kTCapacity - tFree(blk), sum = 0;
  uint16_t off = kTEntries;
  for (uint16_t i = 0; i < n; i++) {
    sum += entrySize(blk, off);
    if (2 * sum >= used) return i;
    off = static_cast<uint16_t>(off + entrySize(blk, off));
  }
  return static_cast<uint16_t>(n - 1);
}

void insertEntry(Machine& m, Global& g, uint16_t b, uint16_t k, const uint8_t* entry, int level, uint16_t off) {
  if (level > kMaxDepth) raise(m, kErrDisk);
  if (!insertInPlace(m, g, b, k, entry, off)) split(m, g, b, k, entry, level);
}

void separatorUpdate(Machine& m, Global& g, uint16_t b, int level) {
  for (;; level++) {
    if (level > kMaxDepth) raise(m, kErrDisk);
    const uint8_t* blk = m.mem + getTree(m, g, b);
    uint16_t parent = tParent(blk);
    if (tCount(blk) == 0 || parent == kNone) return;
    uint8_t key[kKeyRoom], entry[kMaxIndexEntry];
    lowestKeyBelow(m, g, b, key);
    uint16_t off = 0;
    uint16_t i = findChildEntry(m, g, parent, b, &off);
    if (compareKeys(m.mem + getIndex(m, g, parent) + off + 2, key) == 0) return;
    deleteEntries(m, g, parent, i, 1);
    makeIndexEntry(key, b, entry);
    insertEntry(m, g, parent, i, entry, level + 1);
    if (i != 0) return;
    b = parent;
  }
}

bool dataEntryFits(const uint8_t* key, uint16_t recLen) {
  uint16_t kl = keyLength(key);
  return kl - 1 <= kMaxSubsBytes && 2 + kl + recLen <= kMaxDataEntry;
}

namespace {

// Lays out the data entry for key and value record, or raises the error
// of a key or an entry too long.
void makeDataEntry(Machine& m, const uint8_t* key, const uint8_t* rec, uint16_t recLen, uint8_t* entry) {
  uint16_t kl = keyLength(key);
  if (kl - 1 > kMaxSubsBytes) raise(m, kErrKeyLong);
  uint16_t size = static_cast<uint16_t>(2 + kl + recLen);
  if (size > kMaxDataEntry) raise(m, kErrTooLong);
  put16(entry, size);
  std::memcpy(entry + 2, key, kl);
  std::memcpy(entry + 2 + kl, rec, recLen);
}

// Stores the data entry at the position found for its key.
void storeEntryAt(Machine& m, Global& g, const Pos& p, const uint8_t* entry) {
  reserveForStore(m, g, p, entry);
  if (p.cmp == 0) deleteEntries(m, g, p.block, p.index, 1);
  insertEntry(m, g, p.block, p.index, entry, 0, p.off);  // the delete left entry k where it was
}

}  // namespace

void storeAt(Machine& m, Global& g, const Pos& p, const uint8_t* key, const uint8_t* rec, uint16_t recLen) {
  uint8_t entry[kMaxDataEntry + 8];
  makeDataEntry(m, key, rec, recLen, entry);
  storeEntryAt(m, g, p, entry);
}

void storeNode(Machine& m, Global& g, const uint8_t* key, const uint8_t* rec, uint16_t recLen, bool pathTried) {
  uint8_t entry[kMaxDataEntry + 8];
  makeDataEntry(m, key, rec, recLen, entry);
  if (g.root == kNone) {
    uint16_t b = allocBlock(m);
    Block d;
    initTreeBlock(d.b, g.name, g.nameLen, kKindData, kFlagRightmost);
    localInsert(d.b, 0, entry);
    putBlock(m, b, d.b);
    setRoot(m, g, b);
    return;
  }
  storeEntryAt(m, g, pathTried ? descendTree(m, g, key) : searchTree(m, g, key), entry);
}

}  // namespace tessera::globals
