// The checks that keep a walk over a damaged tree from ending early or
// going round: a right sibling must be the block the index names next, and
// a key looked up past a data block's last entry must lie below the right
// sibling's first key.  Both look at blocks without getting them, so that
// the cache lists stay as a sound tree leaves them.
#include <cstring>

#include "base/errors.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/btree.h"
#include "globals/pager.h"

namespace tessera::globals {

namespace {

// Block b's bytes without touching the cache lists: the cached buffer, or
// the file's bytes read into tmp.  Error 39 unless it is a sound tree block
// (bytes checked before, in a buffer or as the file's, are not checked
// again) of g's name.
const uint8_t* peekTree(Machine& m, const Global& g, uint16_t b, uint8_t* tmp) {
  if (b == kNone || b > kMaxBlock) raise(m, kErrDisk);
  const uint8_t* blk;
  bool checked = false;
  uint8_t known = 0;
  bool fileBytes = false;
  if (uint16_t h = cachedBytes(m, b)) {
    blk = m.mem + h;
    checked = (bufferState(m, h) & kStateChecked) != 0;
  } else {
    known = pagerRead(m, b, tmp);
    checked = (known & kStateChecked) != 0;
    fileBytes = true;
    blk = tmp;
  }
  if (!checked) {
    if (treeBlockFault(blk) != nullptr) raise(m, kErrDisk);
    if (fileBytes) pagerKnow(m, b, static_cast<uint8_t>(known | kStateChecked));
  }
  if (blk[kTNameLen] != g.nameLen || std::memcmp(blk + kTName, g.name, g.nameLen) != 0) raise(m, kErrDisk);
  return blk;
}

}  // namespace

void checkSibling(Machine& m, const Global& g, uint16_t b, const uint8_t* blk, uint16_t next) {
  uint16_t parent = tParent(blk);
  if (parent == kNone) {
    if (next != kNone) raise(m, kErrDisk);  // a root has no sibling
    return;
  }
  uint8_t tmp[kBlockSize];
  const uint8_t* pb = peekTree(m, g, parent, tmp);
  if (tKind(pb) != kKindIndex) raise(m, kErrDisk);
  uint16_t n = tCount(pb), off = kTEntries, i = 0;
  while (i < n && entryChild(pb, off) != b) {
    off = static_cast<uint16_t>(off + entrySize(pb, off));
    i++;
  }
  if (i == n) raise(m, kErrDisk);  // the parent does not know the block
  if (i + 1 < n) {
    off = static_cast<uint16_t>(off + entrySize(pb, off));
    if (entryChild(pb, off) != next) raise(m, kErrDisk);
    return;
  }
  // The last child: the next one is the first child of the parent's sibling.
  uint16_t ps = tSibling(pb);
  if (ps == kNone) {
    if (next != kNone) raise(m, kErrDisk);
    return;
  }
  const uint8_t* sb = peekTree(m, g, ps, tmp);
  if (tKind(sb) != kKindIndex || tCount(sb) == 0 || entryChild(sb, kTEntries) != next) raise(m, kErrDisk);
}

void checkPastEnd(Machine& m, const Global& g, const uint8_t* blk, const uint8_t* key) {
  uint16_t sib = tSibling(blk);
  if (sib == kNone) return;
  uint8_t tmp[kBlockSize];
  const uint8_t* sb = peekTree(m, g, sib, tmp);
  if (tCount(sb) > 0 && compareKeys(sb + kTEntries + 2, key) <= 0) raise(m, kErrDisk);  // the index lost its entry
}

}  // namespace tessera::globals
