// The local symbol table: entries in symbol chunks, and the sorted symbol
// index.
//
// Symbol chunk: a pool object of kind 'S' with 1025 data bytes: a '+' guard,
// then a sub-pool of 1024 bytes whose free blocks are on the symbol free list
// (m.symFreeHead, m.symRover, split threshold 12); a '+' right above it
// closes it (the object's end tag, or a byte set there when the object's
// block is larger than asked for).  A chunk whose sub-pool is wholly free
// again goes back to the pool.  Chunks are never evicted.
//
// Symbol entry, a used block of a sub-pool:
//   '+', size (2), subscript count (its top bit is the mark of an exclusive
//   KILL), name length, name, subscripts (as in a reference key), the stored
//   value record (type, then length and data, or four bytes for type 4),
//   '+'.   Size needed: key + 9 for type 4, key + data length + 6 otherwise.
//
// Symbol index: 16-bit entry locations (the offset of an entry's size field)
// sorted by key, from m.sym.indexStart up to its fixed end m.routineEndTag,
// m.sym.count of them.  It grows down towards the end of the routine text;
// the gap between them is $STORAGE.
//
// Slots: an index position is addressed by the offset of its 2-byte slot;
// the end position is m.routineEndTag.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/partition.h"
#include "values/value_stack.h"

namespace tessera {

constexpr uint16_t kChunkData = 1025;
constexpr uint16_t kSubPool = 1024;
constexpr uint8_t kMarkBit = 0x80;

// A plain name of at most 6 characters is found by one word: the 8 bytes
// of its key from the subscript count byte on, those past the key (and the
// mark and global bits) masked off.  The mask of a name of n characters:
inline uint64_t nameWordMask(unsigned n) {
  static constexpr uint64_t kMasks[7] = {
      0x7F7FULL, 0xFF7F7FULL, 0xFFFF7F7FULL, 0xFFFFFF7F7FULL, 0xFFFFFFFF7F7FULL, 0xFFFFFFFFFF7F7FULL,
      0xFFFFFFFFFFFF7F7FULL};
  return kMasks[n];
}

// The word of the n-character (1..6) name whose text starts the 8 bytes
// `text` (read low byte first).
inline uint64_t nameWordOfText(uint64_t text, unsigned n) {
  return ((text << 16) | (static_cast<uint64_t>(n) << 8)) & nameWordMask(n);
}

// The hint bucket of a name word: its word, hashed.
inline uint16_t& nameWordHint(Machine& m, uint64_t name) {
  static_assert(Machine::Symbols::kHints == 64);
  return m.sym.hint[(name * 0x9E3779B97F4A7C15ULL) >> 58];
}

// The hint bucket of the keys of `count` subscripts under a name of n
// characters whose first and last characters are given (their top 6 bits
// of a Fibonacci hash): all nodes of one array at one depth share it.
inline uint16_t& treeHintOf(Machine& m, uint8_t count, uint8_t n, uint8_t first, uint8_t last) {
  uint32_t h = ((static_cast<uint32_t>(count) << 24) | (static_cast<uint32_t>(n) << 16) |
                (static_cast<uint32_t>(last) << 8) | first) * 0x9E3779B1u;
  static_assert(Machine::Symbols::kHints == 64);
  return m.sym.hint[h >> 26];
}

// True when the hint bucket of the name word `name`, whose key has the
// mask `mask`, shows the name's node; *loc is then the location of its
// entry (its size field).  False when it does not (the name may still be a
// node elsewhere).
inline bool symRememberedEntry(Machine& m, uint64_t name, uint64_t mask, uint16_t* loc) {
  uint16_t slot = nameWordHint(m, name);
  uint16_t from = m.sym.indexStart;
  if (static_cast<uint16_t>(slot - from) >= static_cast<uint16_t>(m.routineEndTag - from) || ((slot - from) & 1))
    return false;
  std::memcpy(loc, m.mem + slot, 2);
  uint16_t entry = static_cast<uint16_t>(*loc + 2);
  if (entry >= kPartitionTop) return false;
  uint64_t y;
  std::memcpy(&y, m.mem + entry, 8);
  return (y & mask) == name;
}

// Binary search for the key at `key`: the slot of the node when found, else
// the slot of the first node after it (or the end).
uint16_t symFind(Machine& m, uint16_t key, bool* found);

// symFind when the node may well be in slot `guess` (found there before).
uint16_t symFindAt(Machine& m, uint16_t key, uint16_t guess, bool* found);

// The slot of the first node after the node at `key` and all its
// descendants (the end when none follows): the node $ORDER takes next.
uint16_t symFindNext(Machine& m, uint16_t key);

// The hint of the key at `key`: the slot symFind and symFindNext try first
// for it, a guess checked before it is trusted.
uint16_t& symHint(Machine& m, uint16_t key);

// The key (subscript count byte) and the value record of the node in a slot.
inline uint16_t symKey(const Machine& m, uint16_t slot) { return static_cast<uint16_t>(m.word(slot) + 2); }
uint16_t symValue(const Machine& m, uint16_t slot);
// symValue of the node symFind found for a key of keyLen bytes (the node's
// key is as long).
inline uint16_t symFoundValue(const Machine& m, uint16_t slot, uint16_t keyLen) {
  return static_cast<uint16_t>(symKey(m, slot) + keyLen);
}

// Bytes of the name and the first n subscripts of the key at `key`, counted
// from its name length byte, when the node in `slot` has them as its own
// leading components; 0 when it has not, and at the end.
uint16_t symSharedPrefix(const Machine& m, uint16_t slot, uint16_t key, uint8_t n);

// True when the node in `slot` has all components of `key` as its leading
// components (it is that node or one of its descendants); false at the end.
bool symIsDescendant(const Machine& m, uint16_t slot, uint16_t key);

// Copies a value's data bytes into an entry: runs of 4 to 16 bytes as two
// overlapping words, both read before either is written, nothing outside
// either run touched.
inline void copyRecordData(uint8_t* dst, const uint8_t* src, uint16_t n) {
  if (n >= 4 && n <= 16) {
    if (n >= 8) {
      uint64_t a, b;
      std::memcpy(&a, src, 8);
      std::memcpy(&b, src + n - 8, 8);
      std::memcpy(dst, &a, 8);
      std::memcpy(dst + n - 8, &b, 8);
    } else {
      uint32_t a, b;
      std::memcpy(&a, src, 4);
      std::memcpy(&b, src + n - 4, 4);
      std::memcpy(dst, &a, 4);
      std::memcpy(dst + n - 4, &b, 4);
    }
    return;
  }
  copyBytes(dst, src, n);
}

// Writes the value on top as the record of the entry at `loc`, whose key
// takes keyLen bytes, when the entry's block has room for it; false, with
// nothing written, when it has not, the value's type is not one kept or its
// record could not hold it (a numeric text of 255 characters).
inline bool symStoreInEntry(Machine& m, uint16_t loc, uint16_t keyLen) {
  uint8_t t = topType(m);
  uint16_t size;
  std::memcpy(&size, m.mem + loc, 2);  // an entry lies inside the partition
  // The record lies inside the entry's block once the size check passed.
  uint8_t* rec = m.mem + static_cast<uint16_t>(loc + 2 + keyLen);
  if (t == kTypeBinary) {
    if (size < keyLen + 9) return false;
    rec[0] = t;
    std::memcpy(rec + 1, m.mem + static_cast<uint16_t>(m.vsp - 5), 4);
    return true;
  }
  if (t < kTypeNumText || t > kTypeDecimal) return false;
  uint16_t data = static_cast<uint16_t>(topLen(m) + (t == kTypeNumText ? 1 : 0));
  if (data > 255 || size < keyLen + data + 6) return false;
  rec[0] = t;
  rec[1] = static_cast<uint8_t>(data);
  copyRecordData(rec + 2, m.mem + static_cast<uint16_t>(m.vsp - 2 - data), data);
  return true;
}

// Stores the value on top of the value stack under the name word `name`
// of n characters when its hint shows its entry and the entry has room for
// the value; false, with nothing changed, otherwise.  The value stays on
// the stack.  A numeric text of 255 characters is refused.
inline bool symStoreRemembered(Machine& m, uint64_t name, unsigned n) {
  uint16_t loc;
  return symRememberedEntry(m, name, nameWordMask(n), &loc) && symStoreInEntry(m, loc, static_cast<uint16_t>(2 + n));
}

// Stores the value on top of the value stack under the key at `key`; the
// value stays on the stack.  Error 31 when no room is left, with every
// variable (this one included) as it was.
void symStore(Machine& m, uint16_t key);

// Deletes `n` nodes from `slot` on.
void symDelete(Machine& m, uint16_t slot, uint16_t n);

// Deletes the node at `key` and all its descendants.
void symKillTree(Machine& m, uint16_t key);

// Deletes every local variable and returns all symbol chunks to the pool.
void symKillAll(Machine& m);

// Exclusive KILL: marks the node at `key` and its descendants.
void symMarkTree(Machine& m, uint16_t key);
// Clears every mark.
void symClearMarks(Machine& m);
// Deletes every unmarked node and clears the marks; when no node was
// marked, kills all local variables.
void symKillUnmarked(Machine& m);

// $STORAGE: the index start minus the end of the routine area's text.
uint16_t storageFree(Machine& m);

}  // namespace tessera
