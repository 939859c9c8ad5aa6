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

namespace tessera {

struct Machine;

constexpr uint16_t kChunkData = 1025;
constexpr uint16_t kSubPool = 1024;
constexpr uint8_t kMarkBit = 0x80;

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
uint16_t symKey(const Machine& m, uint16_t slot);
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
