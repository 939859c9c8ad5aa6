// The B-tree of one global: searching, stepping, inserting with splits,
// deleting, killing a subtree or the whole tree.  Keys are the count byte
// and length-prefixed subscripts (see block_format.h); values are stored
// value records.  All blocks go through the block cache, and a multi-block
// step works on copies of the blocks it changes, so that no buffer is used
// after another block was fetched.
#pragma once

#include <cstdint>

#include "base/partition.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/directory.h"

namespace tessera::globals {

struct SearchKey;

// Room for any key handled here: 97 subscript bytes, the count byte and the
// byte 0 that $ORDER appends, with margin.
constexpr uint16_t kKeyRoom = 128;

// A working position: an entry of a data block, or its zero word.
struct Pos {
  uint16_t block = 0;  // kNone: the global has no tree
  uint16_t index = 0;  // entry index counted from 0
  uint16_t off = 0;    // offset of the entry in the block
  int cmp = 1;         // search key vs entry: < 0 below, 0 equal, > 0 past every entry
};

// --- searching (btree_search.cpp) --------------------------------------------

// Searches one sound block: the first entry whose key is not below the key.
// *prevOff gets the offset of the entry before it (when index > 0).
void searchBlock(const uint8_t* blk, const uint8_t* key, Pos& p, uint16_t* prevOff);
// The same for a key whose leads are worked out (block_format.h).
void searchBlock(const uint8_t* blk, const SearchKey& key, Pos& p, uint16_t* prevOff);
// Descends from the root to the data block for the key.
Pos searchTree(Machine& m, const Global& g, const uint8_t* key);
// The same once the remembered path was found not to hold for the key
// (hintLocate false, nothing changed since): the descent itself.  The key
// is in a key buffer of kKeyRoom bytes.
Pos descendTree(Machine& m, const Global& g, const uint8_t* key);
// Steps over the entry at p when `step` is set, and moves to the first entry
// of the next data block while p is at a zero word.  False at the end.
bool nextEntry(Machine& m, const Global& g, Pos& p, bool step);

// --- checks against damage (walk_checks.cpp) -----------------------------------
// Each costs a look at one or two blocks per block crossing; neither moves
// a block in the cache lists.

// Error 39 unless `next` is the block that the index above names after
// block b (bytes blk): the first child after b's entry in its parent, or the
// first child of the parent's right sibling; kNone when there is none.
void checkSibling(Machine& m, const Global& g, uint16_t b, const uint8_t* blk, uint16_t next);
// Error 39 unless `key`, found past the last entry of the data block blk,
// lies below the first key of its right sibling.
void checkPastEnd(Machine& m, const Global& g, const uint8_t* blk, const uint8_t* key);

// A tree block of this global (sound, of the global's name): error 39 else.
uint16_t getTreeFetched(Machine& m, const Global& g, uint16_t b);
inline uint16_t getTree(Machine& m, const Global& g, uint16_t b) {
  // The remembered data block at the front of the lists moves nothing.
  uint16_t h = frontLeaf(m, b);
  if (h != 0 && m.mem[static_cast<uint16_t>(h + kTNameLen)] == g.nameLen &&
      sameName(m.mem + static_cast<uint16_t>(h + kTName), g.name, g.nameLen))
    return h;
  return getTreeFetched(m, g, b);
}
// The same, also required to be an index block.
uint16_t getIndex(Machine& m, const Global& g, uint16_t b);
// Position of the index entry of `parent` that points to `child`: error 39
// when there is none.
uint16_t findChildEntry(Machine& m, const Global& g, uint16_t parent, uint16_t child, uint16_t* off);

// --- changing (btree_insert.cpp, btree_delete.cpp) ----------------------------

// Inserts a whole entry (size field first) at position k of block b,
// splitting blocks as needed; `off` is the offset of entry k when the
// caller knows it (0 otherwise).
void insertEntry(Machine& m, Global& g, uint16_t b, uint16_t k, const uint8_t* entry, int level, uint16_t off = 0);
// Removes n adjacent entries from position k of block b.
void deleteEntries(Machine& m, const Global& g, uint16_t b, uint16_t k, uint16_t n);
// Brings the separator of block b in its parent up to b's first key.
void separatorUpdate(Machine& m, Global& g, uint16_t b, int level);
// Sets the parent pointer of block b.
void setParent(Machine& m, const Global& g, uint16_t b, uint16_t parent);
// Builds the index entry for `key` pointing to `child` in out; returns its size.
uint16_t makeIndexEntry(const uint8_t* key, uint16_t child, uint8_t* out);
// Stores a node: an existing entry for the key is replaced.  `pathTried`:
// the remembered path was found not to hold for the key (as descendTree,
// the key then in a key buffer of kKeyRoom bytes).
void storeNode(Machine& m, Global& g, const uint8_t* key, const uint8_t* rec, uint16_t recLen,
               bool pathTried = false);
// True when the key and a value record of recLen bytes make an entry that
// storeNode takes without the error of a key or an entry too long.
bool dataEntryFits(const uint8_t* key, uint16_t recLen);
// The rest of storeNode once the tree was searched for the key (p).
void storeAt(Machine& m, Global& g, const Pos& p, const uint8_t* key, const uint8_t* rec, uint16_t recLen);
// Index of the split entry when the full block `blk` must take an entry at k.
uint16_t splitIndex(const uint8_t* blk, uint16_t k);

// --- reserving blocks (btree_reserve.cpp) --------------------------------------
// A change that runs out of blocks midway would leave the tree broken, so
// the changes that may allocate are measured against the free count first.

// Error 50, before anything is changed, when storing `entry` at p (over
// the entry there when p.cmp is 0) may take more blocks than are free.
void reserveForStore(Machine& m, const Global& g, const Pos& p, const uint8_t* entry);
// The most blocks that bringing block b's separator up to date may take.
uint16_t blocksForSeparator(Machine& m, const Global& g, uint16_t b);

// --- killing (btree_kill.cpp, btree_merge.cpp, btree_free.cpp) -----------------

// The block on b's level just left of b, or kNone.
uint16_t leftNeighbour(Machine& m, const Global& g, uint16_t b);
// Removes the node `key` (at least one subscript) and its descendants.
void killSubtree(Machine& m, Global& g, const uint8_t* key);
// Merges the data block `l` with a neighbour when both fit into one block.
void mergeOnce(Machine& m, Global& g, uint16_t l);
// Frees every block of the tree and removes the global from the directory.
void killGlobal(Machine& m, Global& g);

}  // namespace tessera::globals
