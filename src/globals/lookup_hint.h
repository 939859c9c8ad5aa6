// Remembered look-ups: the directory entry of the last global found and the
// path of the last descent in its tree (m.gf.hint).  A look-up that they
// cover is answered from them with the result, and the moves along the
// cache lists, that the directory walk or the descent would give.
//
// They hold while m.gf.treeGen equals the hint's gen.  The block cache bumps
// treeGen on every change to a block other than the remembered data block,
// on handing out a block for any change (getBlock, a new buffer), on
// freeing or evicting a remembered buffer, and when the file is opened or
// closed; so while it holds, the directory blocks and the index blocks of
// the path are the bytes they were.
//
// A path is remembered only through index blocks whose entries are in
// ascending key order: the keys that the descent sends through the same
// entries then form one range, lo <= key < hi, taken from the separators
// on either side of each entry chosen.  In the data block, a search starts
// from the last position found when its entries are known to be in order,
// and falls back to the search from the middle entry otherwise.
#pragma once

#include <cstdint>

#include "base/partition.h"
#include "globals/block_cache.h"
#include "globals/btree.h"

namespace tessera::globals {

// The remembered entry for g's name, the directory blocks touched as the
// walk would touch them: true with g filled in, false when not remembered.
bool hintFindGlobal(Machine& m, Global& g);
// Remembers the entry just found in the walk over `steps` directory blocks
// (their numbers and buffers in `blocks`, `bytes`; at most 4 are kept).
void hintKeepGlobal(Machine& m, const Global& g, const uint16_t* blocks, const uint16_t* bytes, int steps);

// searchTree from the remembered path: true with p filled in when the key
// lies in its range.
bool hintSearch(Machine& m, const Global& g, const uint8_t* key, Pos& p);
// findGlobal and searchTree in one from the remembered entry and path,
// opening the file first: true with g and p filled in when both hold (g's
// name given).  No block is touched when false.  The key is in a key
// buffer of kKeyRoom bytes.
bool hintLocate(Machine& m, Global& g, const uint8_t* key, Pos& p);

// What a descent gathers to be remembered.
struct PathNote {
  bool ok = true;
  uint8_t depth = 0;
  bool hasLo = false, hasHi = false;
  uint16_t block[8];
  uint16_t bytes[8];
  uint8_t lo[kKeyRoom];
  uint8_t hi[kKeyRoom];
};
// Notes the index block b (bytes at h) and the entry at `at`, index j,
// through which the descent goes on.
void noteIndexLevel(Machine& m, PathNote& n, uint16_t b, uint16_t h, uint16_t at, uint16_t j);
// Remembers the descent that ended in data block b (bytes at h) at p, the
// entry before p at prevOff (0 unknown).
void keepPath(Machine& m, const Global& g, PathNote& n, uint16_t b, uint16_t h, const Pos& p, uint16_t prevOff);

// The offset of entry k - 1 of block b when the remembered position is
// entry k at offset off and knows it, else 0.
uint16_t hintPrevOff(const Machine& m, uint16_t b, uint16_t k, uint16_t off);

// Told by the in-place changes of a block's entries: entries from
// position k on were inserted or deleted in block b.
void hintEntriesChanged(Machine& m, uint16_t b, uint16_t k);

// True when the entries of the sound tree block at h are in strictly
// ascending key order; the answer is kept in its buffer's state.
bool findEntriesAscending(Machine& m, uint16_t h);
inline bool entriesAscending(Machine& m, uint16_t h) {
  uint8_t state = bufferState(m, h);
  if (state & kStateOrderKnown) return (state & kStateAscending) != 0;
  return findEntriesAscending(m, h);
}
// After an entry was inserted at k (offset off, the entry before it at
// prevOff) into the block at h whose entries were in order (wasAscending):
// keeps that known when the entry lies between its neighbours.
void keepOrderAfterInsert(Machine& m, uint16_t h, uint16_t k, uint16_t off, uint16_t prevOff, bool wasAscending);

}  // namespace tessera::globals
