// The block cache: blocks of GLOBALS.DAT held in pool objects of kind 'G',
// on the block-cache list (circular, dummy head at m.cacheHead, most
// recently used first).  A changed block reaches the file when its buffer
// is evicted, at a checkpoint (globals/pager.h) and when the global file is
// closed.
//
// Block buffer (776 data bytes of a pool object):
//   0-2     block pointer of the block held (the head's is FF FF FF)
//   3       state: bit 0 dirty (the bytes differ from the file), bit 1
//           checked (the bytes were found to be a sound tree block and
//           have since been changed only by tree operations), bit 2 write
//           failed, bit 3 order known (the entries' key order was checked
//           and they have not changed but in ways that keep it), bit 4
//           ascending (with bit 3: every entry's key is above the one before)
//   4-5     next buffer (towards the least recently used)
//   6-7     previous buffer
//   8-775   the block's 768 bytes
// Links are the data offsets of the other buffers.
//
// A buffer is referred to by the offset of its 768 bytes in the partition.
// It stays valid only until the next operation that may evict (getting or
// creating another block, allocating or freeing a block): callers get the
// block again by number after such an operation.
#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "base/partition.h"

namespace tessera::globals {

constexpr uint16_t kBufBlock = 0;
constexpr uint16_t kBufDirty = 3;
constexpr uint16_t kBufNext = 4;
constexpr uint16_t kBufPrev = 6;
constexpr uint16_t kBufBytes = 8;
constexpr uint16_t kBufDataSize = 776;
constexpr uint8_t kStateDirty = 1;
constexpr uint8_t kStateChecked = 2;
constexpr uint8_t kStateWriteFailed = 4;  // its write failed at a close (see closeGlobals)
constexpr uint8_t kStateOrderKnown = 8;
constexpr uint8_t kStateAscending = 16;
constexpr uint8_t kStateOrder = kStateOrderKnown | kStateAscending;
// The state bits that only remember what was found out about the bytes:
// clearing them costs a check again, never a different result.
constexpr uint8_t kStateRemembered = kStateChecked | kStateOrder;

// Forgets the remembered look-up and what was found out about each cached
// block, and builds the index of cached blocks anew from the block-cache
// list (core/remembered.h).
void forgetGlobalHints(Machine& m);
// Opens the global file unless it is open: error 37 without GLOBALS.DAT on
// the globals drive, 39 when block 0 cannot be read or is not sound.
void openGlobals(Machine& m);
// Writes every dirty buffer, frees every buffer and closes the file.  When
// a write fails: error 39, the file stays open and the unwritten buffers
// stay cached and dirty, so that the next close tries them again; a
// buffer whose write fails at a second close is given up, so that a disk
// that fails for good cannot keep the interpreter from ending.
void closeGlobals(Machine& m);

// A checkpoint: every changed buffer written, the file synced, its journal
// deleted (globals/pager.h).  Buffers and their order stay as they are.
// False when it could not be made (failures are kept in m.gf.refuse).
bool checkpointGlobals(Machine& m);

// The buffer holding block b, now the most recently used; read from the
// file when not cached (error 39 when that fails).  Its bytes may be changed
// in any way: the buffer loses its checked mark.
uint16_t getBlock(Machine& m, uint16_t b);
// A buffer for a block just allocated, without reading the file; its bytes
// are undefined until the caller writes them.
uint16_t newBlockBuffer(Machine& m, uint16_t b);
// The state byte of the buffer whose bytes are at `bytes`.
inline uint8_t& bufferState(Machine& m, uint16_t bytes) { return m.mem[static_cast<uint16_t>(bytes - kBufBytes + kBufDirty)]; }
// The block held by the buffer whose bytes are at `bytes`.
inline uint16_t bufferBlock(const Machine& m, uint16_t bytes) { return m.word(static_cast<uint16_t>(bytes - kBufBytes + 1)); }
// A change to any block but the remembered data block ends the remembered
// look-ups (globals/lookup_hint.h).
inline void noteChange(Machine& m, uint16_t bytes) {
  if (bufferBlock(m, bytes) != m.gf.hint.leaf) ++m.gf.treeGen;
}
// Marks the buffer whose bytes are at `bytes` changed; its entries' order
// is no longer known.
inline void markDirty(Machine& m, uint16_t bytes) {
  uint8_t& s = bufferState(m, bytes);
  s = static_cast<uint8_t>((s | kStateDirty) & ~kStateOrder);
  m.gf.unsaved = true;
  noteChange(m, bytes);
}
// The same after a change that left the entries' keys in their order.
inline void markDirtyKeepOrder(Machine& m, uint16_t bytes) {
  bufferState(m, bytes) |= kStateDirty;
  m.gf.unsaved = true;
  noteChange(m, bytes);
}
// Moves the cached buffer whose bytes are at `bytes` to the front of the
// block-cache list and of the object list, as getting its block does.
void touchBuffer(Machine& m, uint16_t bytes);
// touchBuffer for each of n buffers in turn, with the same result.
// A caller that changes the numbers in `bytes` after a call sets
// m.gf.touchedCount to 0 first: an unchanged list of the last call, with
// neither list changed since, moves nothing.
void touchBuffers(Machine& m, const uint16_t* bytes, int n);
// The bytes of the buffer holding block b, or 0 when it is not cached;
// nothing is touched.
uint16_t cachedBytes(Machine& m, uint16_t b);
// Frees the cached copy of block b, if any, without writing it.
void discardBlock(Machine& m, uint16_t b);
// The blocks of the changed buffers, most recently used first, at most max.
int dirtyBlockList(Machine& m, uint16_t* out, int max);
// Writes every changed buffer and marks it clean; buffers and their order
// stay as they are.  False when a write failed (that buffer stays changed).
bool writeDirtyBuffers(Machine& m);

// getBlock for a tree block: error 39 unless it is a sound tree block (a
// buffer with the checked mark is not checked again).  Tree operations keep
// the block sound when they change it.
uint16_t getTreeBlock(Machine& m, uint16_t b);
// The bytes of block b when it is the remembered data block, checked and
// at the front of both lists, so that getting it moves nothing; else 0.
inline uint16_t frontLeaf(const Machine& m, uint16_t b) {
  const Machine::GlobalFile::LookupHint& h = m.gf.hint;
  if (b != h.leaf || h.gen != m.gf.treeGen || h.depth == 0) return 0;
  uint16_t d = static_cast<uint16_t>(h.leafBuf - kBufBytes);
  if (load16(m.mem + static_cast<uint16_t>(m.cacheHead + kBufNext)) != d ||
      load16(m.mem + m.objectHead) != static_cast<uint16_t>(d - 5))
    return 0;
  return (m.mem[static_cast<uint16_t>(d + kBufDirty)] & kStateChecked) ? h.leafBuf : 0;
}
// getBlock for a directory block: error 39 unless it is a sound one.  A
// caller that changes it marks it dirty.
uint16_t getDirBlock(Machine& m, uint16_t b);
// Copies a block's bytes into the cache and marks it changed; the block is
// not read from the file when it is not cached.  `known`: what is known of
// the bytes (state bits kStateChecked, kStateOrder), as for a tree block
// made from part of a checked one.
void putBlock(Machine& m, uint16_t b, const uint8_t* bytes, uint8_t known = 0);

// Transfers block b between the file and 768 bytes (six 128-byte records);
// error 39 when any record fails, a read past the end of the file included.
// What is known of the bytes (state bits kStateChecked, kStateOrder) goes
// with them: a read returns what was known when they were last read or
// written, so that a block read again is not checked again.
uint8_t readBlockRecords(Machine& m, uint16_t b, uint8_t* dst);
void writeBlockRecords(Machine& m, uint16_t b, const uint8_t* src, uint8_t known = 0);
// What a buffer's state says is known of its bytes.
inline uint8_t knownOf(uint8_t state) { return static_cast<uint8_t>(state & (kStateChecked | kStateOrder)); }

}  // namespace tessera::globals
