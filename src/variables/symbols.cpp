// The local symbol table: search, store and delete of local variable nodes.
#include "variables/symbols.h"

#include <bit>
#include <cstring>

#include "base/bytes.h"
#include "base/errors.h"
#include "base/partition.h"
#include "values/value_stack.h"
#include "variables/pool.h"
#include "variables/subscripts.h"

namespace tessera {

namespace {

inline uint16_t off(uint32_t v) { return static_cast<uint16_t>(v); }

// Keys and index words are read several bytes at a time, low byte first
// (base/bytes.h).

// Slot of index position i (1-based).
inline uint16_t slotOf(const Machine& m, uint16_t i) { return off(m.sym.indexStart + 2 * (i - 1)); }

// Compares two components (a name or a subscript) by collation.
inline int compareBytes(const uint8_t* a, uint8_t la, const uint8_t* b, uint8_t lb) {
  uint8_t n = la < lb ? la : lb;
  for (uint8_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return la == lb ? 0 : la < lb ? -1 : 1;
}

// Compares a search key with the key of the node in a slot: the names, then
// the subscripts one by one; the key that runs out first sorts first.
int compareWithSlot(const Machine& m, uint16_t key, uint16_t slot) {
  uint16_t ek = symKey(m, slot);
  const uint8_t* a = m.mem + off(key + 1);
  const uint8_t* b = m.mem + off(ek + 1);
  uint8_t la = a[0] & 0x7F, lb = b[0] & 0x7F;
  int c = compareBytes(a + 1, la, b + 1, lb);
  if (c != 0) return c;
  uint8_t na = m.mem[key], nb = m.mem[ek] & ~kMarkBit;
  a += 1 + la;
  b += 1 + lb;
  for (uint8_t n = na < nb ? na : nb; n; --n) {
    c = compareBytes(a + 1, a[0], b + 1, b[0]);
    if (c != 0) return c;
    a += 1 + a[0];
    b += 1 + b[0];
  }
  return na == nb ? 0 : na < nb ? -1 : 1;
}

// The key of a name of at most 6 characters without subscripts, read as the
// 8 bytes from its count byte with those past the key (and the mark and
// global bits) masked off; 0 for any other key.  *mask is set for a name.
inline uint64_t nameWord(const Machine& m, uint16_t key, uint64_t* mask) {
  const uint8_t* k = m.mem + key;
  uint8_t nameLen = k[1] & 0x7F;
  if (k[0] != 0 || nameLen > 6 || key >= kPartitionTop) return 0;
  uint64_t x;
  std::memcpy(&x, k, 8);
  *mask = nameWordMask(nameLen);
  return x & *mask;
}

// symKey of a slot known to be in the index, read as one 16-bit load.
inline uint16_t entryKeyAt(const Machine& m, uint16_t slot) {
  uint16_t loc;
  std::memcpy(&loc, m.mem + slot, 2);
  return off(loc + 2);
}

// True when the node key at `entry` is the name word `name`.
inline bool isShortName(const Machine& m, uint16_t entry, uint64_t name, uint64_t mask) {
  if (entry >= kPartitionTop) return false;
  uint64_t y;
  std::memcpy(&y, m.mem + entry, 8);
  return (y & mask) == name;
}

// The hint bucket of a name word.
inline uint16_t& nameHint(Machine& m, uint64_t name) { return nameWordHint(m, name); }

// The hint bucket of any other key: its subscript count and the length,
// first and last character of its name, hashed.
inline uint16_t& treeHint(Machine& m, uint16_t key) {
  const uint8_t* p = m.mem + off(key + 1);
  uint8_t n = p[0] & 0x7F;
  return treeHintOf(m, m.mem[key], n, p[1], p[n]);
}

// The hint bucket of a key.
inline uint16_t& hintFor(Machine& m, uint16_t key) {
  uint64_t mask;
  uint64_t name = nameWord(m, key, &mask);
  return name ? nameHint(m, name) : treeHint(m, key);
}

// True when `slot` is a position of the current index (not the end).
inline bool inIndex(const Machine& m, uint16_t slot) {
  uint16_t from = m.sym.indexStart;
  return static_cast<uint16_t>(slot - from) < static_cast<uint16_t>(m.routineEndTag - from) &&
         ((slot - from) & 1) == 0;
}

// Index position (1-based) of a slot in the index.
inline int positionOf(const Machine& m, uint16_t slot) { return (slot - m.sym.indexStart) / 2 + 1; }

// Key bytes from the count byte through the last subscript.
inline uint16_t keyBytes(const Machine& m, uint16_t key) {
  const uint8_t* k = m.mem + key;
  uint16_t n = static_cast<uint16_t>(2 + (k[1] & 0x7F));
  for (uint8_t i = k[0] & ~kMarkBit; i; --i) n = static_cast<uint16_t>(n + 1 + k[n]);
  return n;
}

// A mask of the low n bytes of a word, n 1..8.
inline uint64_t lowBytes(uint16_t n) { return ~0ULL >> (8 * (8 - n)); }


// True when the n bytes at a and at b are the same, compared a word at a
// time; nothing outside the two runs is read.
inline bool sameRun(const uint8_t* a, const uint8_t* b, uint16_t n) {
  if (n >= 8) {
    for (; n > 8; a += 8, b += 8, n = static_cast<uint16_t>(n - 8)) {
      if (load64(a) != load64(b)) return false;
    }
    return load64(a + n - 8) == load64(b + n - 8);
  }
  if (n >= 4) return load32(a) == load32(b) && load32(a + n - 4) == load32(b + n - 4);
  for (uint16_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// True when the n bytes at offsets a and b are the same, compared a word at
// a time where both runs lie inside the partition array.
inline bool sameBytes(const Machine& m, uint32_t a, uint32_t b, uint16_t n) {
  const uint8_t* p = m.mem + a;
  const uint8_t* q = m.mem + b;
  static_assert(kPartitionArray == 0x10000);
  if (a >= 0xFF00 || b >= 0xFF00 || n > 0x100) {
    for (uint16_t i = 0; i < n; ++i) {
      if (m.mem[off(a + i)] != m.mem[off(b + i)]) return false;
    }
    return true;
  }
  return sameRun(p, q, n);
}

// True when the node key at `entry` is the search key at `key`: the same
// bytes (the entry's mark bit and the key's global bit aside).
inline bool sameKey(const Machine& m, uint16_t key, uint16_t entry) {
  uint16_t n = keyBytes(m, key);
  if (n <= 8 && key < 0xFF00 && entry < 0xFF00) {
    // A key of at most 8 bytes, the commonest: one masked comparison.
    return ((load64(m.mem + key) ^ load64(m.mem + entry)) & lowBytes(n) & ~0x8080ULL) == 0;
  }
  const uint8_t* a = m.mem + key;
  const uint8_t* b = m.mem + entry;
  uint8_t nameLen = a[1] & 0x7F;
  if (a[0] != (b[0] & ~kMarkBit) || nameLen != (b[1] & 0x7F)) return false;
  return sameBytes(m, key + 2u, entry + 2u, static_cast<uint16_t>(n - 2));
}

// Size of the stored value record of the value on top of the stack.
uint16_t recordSize(Machine& m) {
  uint8_t t = topType(m);
  if (t == kTypeBinary) return 5;
  if (t == kTypeNumText) return static_cast<uint16_t>(topLen(m) + 3);
  if (t == kTypeIntText || t == kTypeString || t == kTypeDecimal) return static_cast<uint16_t>(topLen(m) + 2);
  raise(m, kErrType);
}

// Writes the value on top of the stack as a stored value record at `at`.
void writeRecord(Machine& m, uint16_t at) {
  uint8_t t = topType(m);
  m.mem[at] = t;
  if (t == kTypeBinary) {
    std::memcpy(m.mem + off(at + 1), m.mem + off(m.vsp - 5), 4);
    return;
  }
  uint8_t len = topLen(m);
  uint16_t data = static_cast<uint16_t>(len + (t == kTypeNumText ? 1 : 0));
  m.mem[off(at + 1)] = static_cast<uint8_t>(data);
  copyRecordData(m.mem + off(at + 2), m.mem + off(m.vsp - 2 - data), data);
}

// Adds a symbol chunk and puts its sub-pool on the symbol free list.
void addChunk(Machine& m) {
  uint16_t data = poolAllocObject(m, kChunkData, 'S');
  if (!data) raise(m, kErrSymbols);
  m.mem[data] = '+';
  // The block may be larger than asked for (taken whole), and then the byte
  // above the sub-pool is not the object's end tag: close the sub-pool there.
  m.mem[off(data + kChunkData)] = '+';
  uint16_t block = off(data + 1);
  m.mem[block] = '+';
  m.setWord(off(block + 1), kSubPool);
  m.mem[off(block + kSubPool - 1)] = '+';
  poolFreeBlock(m, block, m.symFreeHead, &m.symRover);
}

// Allocates an entry block, adding chunks as needed (error 31).
uint16_t allocEntry(Machine& m, uint16_t size) {
  for (;;) {
    uint16_t b = poolAllocBlock(m, m.symFreeHead, &m.symRover, size, kSymbolSplit);
    if (b) return b;
    addChunk(m);
  }
}

// Frees an entry's block; a sub-pool left wholly free returns its chunk.
void freeEntry(Machine& m, uint16_t loc) {
  ++m.sym.gen;
  uint16_t merged = poolFreeBlock(m, off(loc - 1), m.symFreeHead, &m.symRover);
  if (m.word(off(merged + 1)) != kSubPool) return;
  poolUnlinkFree(m, merged);
  m.symRover = m.symFreeHead;
  poolFreeObject(m, off(merged - 1));
}

// Builds a new entry for `key` and the value on top; returns its location.
uint16_t newEntry(Machine& m, uint16_t key, uint16_t keyLen, uint16_t recLen) {
  uint16_t block = allocEntry(m, static_cast<uint16_t>(keyLen + recLen + 4));
  std::memmove(m.mem + off(block + 3), m.mem + key, keyLen);
  writeRecord(m, off(block + 3 + keyLen));
  return off(block + 1);
}

// The end of the routine area's own text (its end mark).
uint16_t routineTextEnd(const Machine& m) {
  return m.rt.current == m.rt.home ? m.rt.textEnd : m.rt.homeTextEnd;
}

// Number of nodes from `slot` on that are the node at `key` or below it.
uint16_t treeLength(const Machine& m, uint16_t slot, uint16_t key) {
  uint16_t n = 0;
  while (symIsDescendant(m, off(slot + 2 * n), key)) ++n;
  return n;
}

}  // namespace

uint16_t symValue(const Machine& m, uint16_t slot) {
  uint16_t k = symKey(m, slot);
  return off(k + keyBytes(m, k));
}

namespace {

// The binary search of symFind, narrowed by what the hint shows.
[[gnu::noinline]] uint16_t searchIndex(Machine& m, uint16_t key, bool* found, uint16_t& hint) {
  int low = 1;
  int high = m.sym.count;
  if (inIndex(m, hint)) {
    int pos = positionOf(m, hint);
    int c = compareWithSlot(m, key, hint);
    if (c == 0) {
      *found = true;
      return hint;
    }
    if (c < 0) {
      high = pos - 1;
      if (low <= high) {
        // The slot before it: the node a walk downwards takes next.
        uint16_t prev = off(hint - 2);
        c = compareWithSlot(m, key, prev);
        if (c >= 0) {
          *found = c == 0;
          if (c == 0) hint = prev;
          return c == 0 ? prev : hint;
        }
        high = pos - 2;
      }
    } else {
      low = pos + 1;
      if (low <= high) {
        uint16_t next = off(hint + 2);
        c = compareWithSlot(m, key, next);
        if (c <= 0) {
          *found = c == 0;
          hint = next;
          return next;
        }
        low = pos + 2;
      }
    }
  }
  while (low <= high) {
    int mid = (low + high) / 2;
    int c = compareWithSlot(m, key, slotOf(m, static_cast<uint16_t>(mid)));
    if (c == 0) {
      *found = true;
      return hint = slotOf(m, static_cast<uint16_t>(mid));
    }
    if (c > 0) low = mid + 1;
    else high = mid - 1;
  }
  *found = false;
  uint16_t slot = slotOf(m, static_cast<uint16_t>(low));
  if (slot < m.routineEndTag) hint = slot;
  return slot;
}

// symFind with the key's hint bucket: the hint itself, then the search.
inline uint16_t findWithHint(Machine& m, uint16_t key, bool* found, uint16_t& hint) {
  if (inIndex(m, hint) && sameKey(m, key, entryKeyAt(m, hint))) {
    *found = true;
    return hint;
  }
  return searchIndex(m, key, found, hint);
}

// symFind for a key with subscripts or a long name: the hint is compared
// by collation at once, since an array's nodes share one hint and a miss
// needs the order to pick the neighbour to try.
[[gnu::noinline]] uint16_t findInTree(Machine& m, uint16_t key, bool* found) {
  return searchIndex(m, key, found, treeHint(m, key));
}

}  // namespace

// The slot last found for a key of the same name is tried first, then the
// slot after it (the next node of a $ORDER walk) or the one before it (a
// walk downwards); whatever they show narrows the binary search that
// follows when none is the answer.
uint16_t symFind(Machine& m, uint16_t key, bool* found) {
  uint64_t mask;
  if (uint64_t name = nameWord(m, key, &mask)) {
    // A name word without subscripts: one masked comparison of 8 bytes.
    uint16_t& hint = nameHint(m, name);
    if (inIndex(m, hint) && isShortName(m, entryKeyAt(m, hint), name, mask)) {
      *found = true;
      return hint;
    }
    return searchIndex(m, key, found, hint);
  }
  return findInTree(m, key, found);
}

namespace {

// Compares the place right after the subtree of the node at `key` with the
// node in a slot.  No node lies between the two but the subtree itself, so
// any other node sorts against that place as it sorts against the key.
inline int compareAfterTree(const Machine& m, uint16_t key, uint16_t slot) {
  return symIsDescendant(m, slot, key) ? 1 : compareWithSlot(m, key, slot);
}

// The binary search for the first slot after the subtree of `key`.
[[gnu::noinline]] uint16_t searchAfterTree(Machine& m, uint16_t key) {
  int low = 1;
  int high = m.sym.count;
  while (low <= high) {
    int mid = (low + high) / 2;
    if (compareAfterTree(m, key, slotOf(m, static_cast<uint16_t>(mid))) > 0) low = mid + 1;
    else high = mid - 1;
  }
  return slotOf(m, static_cast<uint16_t>(low));
}

}  // namespace

// The node itself (found by way of its hint) is usually followed at once by
// the answer; a node with descendants, or a key that is not a node, may
// need a search.  The answer becomes the hint of the key's name, where the
// next reference of a $ORDER walk looks first.
uint16_t symFindNext(Machine& m, uint16_t key) {
  uint16_t& hint = hintFor(m, key);
  bool found;
  uint16_t slot = findWithHint(m, key, &found, hint);
  if (found || symIsDescendant(m, slot, key)) {
    slot = off(slot + 2);
    if (symIsDescendant(m, slot, key)) slot = searchAfterTree(m, key);
  }
  if (slot < m.routineEndTag) hint = slot;
  return slot;
}

uint16_t& symHint(Machine& m, uint16_t key) { return hintFor(m, key); }

// A name word is held against the guess in one masked comparison.
[[gnu::noinline]] uint16_t symFindAt(Machine& m, uint16_t key, uint16_t guess, bool* found) {
  if (inIndex(m, guess)) {
    uint64_t mask;
    uint64_t name = nameWord(m, key, &mask);
    uint16_t entry = entryKeyAt(m, guess);
    if (name ? isShortName(m, entry, name, mask) : sameKey(m, key, entry)) {
      *found = true;
      return guess;
    }
  }
  return symFind(m, key, found);
}

uint16_t symSharedPrefix(const Machine& m, uint16_t slot, uint16_t key, uint8_t n) {
  if (slot >= m.routineEndTag) return 0;
  uint16_t ek = entryKeyAt(m, slot);
  if ((m.mem[ek] & ~kMarkBit) < n) return 0;
  // The name and the key's n subscripts, byte for byte (lengths included).
  const uint8_t* a = m.mem + off(key + 1);
  const uint8_t* b = m.mem + off(ek + 1);
  uint16_t len = static_cast<uint16_t>(1 + (a[0] & 0x7F));
  for (uint8_t i = 0; i < n; ++i) len = static_cast<uint16_t>(len + 1 + a[len]);
  if (len <= 8 && key < 0xFF00 && ek < 0xFF00) {
    // Name and subscripts in one masked comparison of 8 bytes.
    return ((load64(a) ^ load64(b)) & lowBytes(len) & ~0x80ULL) == 0 ? len : 0;
  }
  if ((a[0] & 0x7F) != (b[0] & 0x7F)) return 0;
  return sameBytes(m, key + 2u, ek + 2u, static_cast<uint16_t>(len - 1)) ? len : 0;
}

bool symIsDescendant(const Machine& m, uint16_t slot, uint16_t key) {
  return symSharedPrefix(m, slot, key, m.mem[key]) != 0;
}

namespace {

// symStore when the node's entry is too small for the value or the node is
// new: a fresh entry, and for a new node a slot in the index.
[[gnu::noinline]] void storeInFreshEntry(Machine& m, uint16_t key, uint16_t keyLen, uint16_t recLen, uint16_t slot,
                                         bool found) {
  ++m.sym.shape;
  if (found) {
    uint16_t loc = m.word(slot);
    uint16_t fresh = newEntry(m, key, keyLen, recLen);
    m.setWord(slot, fresh);
    freeEntry(m, loc);
    return;
  }
  if (storageFree(m) <= 2) raise(m, kErrSymbols);
  uint16_t fresh = newEntry(m, key, keyLen, recLen);
  uint16_t start = m.sym.indexStart;
  std::memmove(m.mem + off(start - 2), m.mem + start, static_cast<uint16_t>(slot - start));
  m.sym.indexStart = off(start - 2);
  m.setWord(off(slot - 2), fresh);
  ++m.sym.count;
}

}  // namespace

// A name word found by its hint is replaced in place when its entry has
// room; everything else takes the search.
void symStore(Machine& m, uint16_t key) {
  uint64_t mask;
  if (uint64_t name = nameWord(m, key, &mask)) {
    if (symStoreRemembered(m, name, m.mem[off(key + 1)] & 0x7F)) return;
  }
  uint16_t keyLen = keyBytes(m, key);
  uint16_t recLen = recordSize(m);
  bool found;
  uint16_t slot = symFind(m, key, &found);
  if (found) {
    uint16_t loc = m.word(slot);
    if (m.word(loc) >= keyLen + recLen + 4) {
      writeRecord(m, off(loc + 2 + keyLen));
      return;
    }
  }
  storeInFreshEntry(m, key, keyLen, recLen, slot, found);
}

void symDelete(Machine& m, uint16_t slot, uint16_t n) {
  if (n == 0) return;
  ++m.sym.shape;
  for (uint16_t i = 0; i < n; ++i) freeEntry(m, m.word(off(slot + 2 * i)));
  uint16_t start = m.sym.indexStart;
  std::memmove(m.mem + off(start + 2 * n), m.mem + start, static_cast<uint16_t>(slot - start));
  m.sym.indexStart = off(start + 2 * n);
  m.sym.count = static_cast<uint16_t>(m.sym.count - n);
}

void symKillTree(Machine& m, uint16_t key) {
  bool found;
  uint16_t slot = symFind(m, key, &found);
  symDelete(m, slot, treeLength(m, slot, key));
}

void symKillAll(Machine& m) {
  ++m.sym.shape;
  ++m.sym.gen;
  m.sym.indexStart = m.routineEndTag;
  m.sym.count = 0;
  m.setWord(off(m.symFreeHead + 3), m.symFreeHead);
  m.setWord(off(m.symFreeHead + 5), m.symFreeHead);
  m.symRover = m.symFreeHead;
  uint16_t head = m.objectHead;
  for (uint16_t link = m.word(head); link != head;) {
    uint16_t next = m.word(link);
    if (m.mem[off(link + 4)] == 'S') poolFreeObject(m, off(link + 5));
    link = next;
  }
}

void symMarkTree(Machine& m, uint16_t key) {
  bool found;
  uint16_t slot = symFind(m, key, &found);
  for (; symIsDescendant(m, slot, key); slot = off(slot + 2)) m.mem[symKey(m, slot)] |= kMarkBit;
}

void symClearMarks(Machine& m) {
  for (uint16_t s = m.sym.indexStart; s < m.routineEndTag; s = off(s + 2)) m.mem[symKey(m, s)] &= ~kMarkBit;
}

void symKillUnmarked(Machine& m) {
  ++m.sym.shape;
  bool any = false;
  for (uint16_t s = m.sym.indexStart; s < m.routineEndTag && !any; s = off(s + 2)) {
    any = (m.mem[symKey(m, s)] & kMarkBit) != 0;
  }
  if (!any) {
    symKillAll(m);
    return;
  }
  uint16_t write = m.routineEndTag;
  for (uint16_t s = m.routineEndTag; s > m.sym.indexStart;) {
    s = off(s - 2);
    uint16_t loc = m.word(s);
    uint8_t& count = m.mem[off(loc + 2)];
    if (!(count & kMarkBit)) {
      freeEntry(m, loc);
      continue;
    }
    count &= ~kMarkBit;
    write = off(write - 2);
    m.setWord(write, loc);
  }
  m.sym.indexStart = write;
  m.sym.count = static_cast<uint16_t>((m.routineEndTag - write) / 2);
}

uint16_t storageFree(Machine& m) {
  uint16_t end = routineTextEnd(m);
  return m.sym.indexStart > end ? static_cast<uint16_t>(m.sym.indexStart - end) : 0;
}

}  // namespace tessera
