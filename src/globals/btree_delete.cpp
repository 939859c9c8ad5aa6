// Removing entries from a block and setting a block's parent pointer.
#include <cstring>

#include "base/errors.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/btree.h"
#include "globals/lookup_hint.h"

namespace tessera::globals {

// Closes the gap that removed entries leave in a block, sets a block's parent pointer and lays out
// index entries; both block edits work on the cached buffer from getTree and then mark it dirty.
void deleteEntries(Machine& m, const Global& g, uint16_t b, uint16_t k, uint16_t n) {
  uint16_t h = getTree(m, g, b);
  uint8_t* blk = m.mem + h;
  uint8_t count = tCount(blk);
  if (n == 0) return;
  if (k + n > count) raise(m, kErrDisk);
  uint16_t from = entryOffset(blk, k);
  uint16_t to = entryOffset(blk, static_cast<uint16_t>(k + n));
  // The 2 extra bytes are the zero word ending the entries; when the last entries go, it is all
  // that moves.
  uint16_t end = static_cast<uint16_t>(entryOffset(blk, count) + 2);
  std::memmove(blk + from, blk + to, end - to);
  finishBlock(blk, static_cast<uint8_t>(count - n));
  markDirtyKeepOrder(m, h);  // what is left keeps its order
  hintEntriesChanged(m, b, k);
}

void setParent(Machine& m, const Global& g, uint16_t b, uint16_t parent) {
  uint16_t h = getTree(m, g, b);
  writePointer(m.mem + h + kTParent, parent);
  markDirtyKeepOrder(m, h);
}

uint16_t makeIndexEntry(const uint8_t* key, uint16_t child, uint8_t* out) {
  uint16_t kl = keyLength(key);
  // A 10-byte key gives 2 + 10 + 3 = 15, with the child pointer at offset 12.
  uint16_t size = static_cast<uint16_t>(2 + kl + 3);
  put16(out, size);
  std::memcpy(out + 2, key, kl);
  writePointer(out + 2 + kl, child);
  return size;
}

}  // namespace tessera::globals
