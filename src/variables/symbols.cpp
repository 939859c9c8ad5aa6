// The local symbol table: search, store and delete of local variable nodes.
#include "variables/symbols.h"

#include <cstring>

#include "core/errors.h"
#include "core/partition.h"
#include "values/value_stack.h"
#include "variables/pool.h"
#include "variables/subscripts.h"

namespace tessera {

namespace {

inline uint16_t off(uint32_t v) { return static_cast<uint16_t>(v); }

// Slot of index position i (1-based).
inline uint16_t slotOf(const Machine& m, uint16_t i) { return off(m.sym.indexStart + 2 * (i - 1)); }

// Compares a search key with the key of the node in a slot.
int compareWithSlot(const Machine& m, uint16_t key, uint16_t slot) {
  uint16_t ek = symKey(m, slot);
  return compareKeys(m.mem + off(key + 1), m.mem[key], m.mem + off(ek + 1), m.mem[ek] & ~kMarkBit);
}

// Key bytes from the count byte through the last subscript.
uint16_t keyBytes(const Machine& m, uint16_t key) {
  return static_cast<uint16_t>(1 + keyBodySize(m.mem + off(key + 1), m.mem[key] & ~kMarkBit));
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
  std::memcpy(m.mem + off(at + 2), m.mem + off(m.vsp - 2 - data), data);
}

// Adds a symbol chunk and puts its sub-pool on the symbol free list.
void addChunk(Machine& m) {
  uint16_t data = poolAllocObject(m, kChunkData, 'S');
  if (!data) raise(m, kErrSymbols);
  m.mem[data] = '+';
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

uint16_t symKey(const Machine& m, uint16_t slot) { return off(m.word(slot) + 2); }

uint16_t symValue(const Machine& m, uint16_t slot) {
  uint16_t k = symKey(m, slot);
  return off(k + keyBytes(m, k));
}

uint16_t symFind(Machine& m, uint16_t key, bool* found) {
  int low = 1;
  int high = m.sym.count;
  while (low <= high) {
    int mid = (low + high) / 2;
    int c = compareWithSlot(m, key, slotOf(m, static_cast<uint16_t>(mid)));
    if (c == 0) {
      *found = true;
      return slotOf(m, static_cast<uint16_t>(mid));
    }
    if (c > 0) low = mid + 1;
    else high = mid - 1;
  }
  *found = false;
  return slotOf(m, static_cast<uint16_t>(low));
}

bool symIsDescendant(const Machine& m, uint16_t slot, uint16_t key) {
  if (slot >= m.routineEndTag) return false;
  uint16_t ek = symKey(m, slot);
  uint8_t n = m.mem[key];
  if ((m.mem[ek] & ~kMarkBit) < n) return false;
  return compareKeys(m.mem + off(key + 1), n, m.mem + off(ek + 1), n) == 0;
}

void symStore(Machine& m, uint16_t key) {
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

void symDelete(Machine& m, uint16_t slot, uint16_t n) {
  if (n == 0) return;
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
