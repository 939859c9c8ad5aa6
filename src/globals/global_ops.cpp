// The global accesses of the variable commands and functions: fetch,
// store, kill, $DATA and the next key for $ORDER, $NEXT and $ZORDER, each
// given a resolved key (count, name length, name, subscripts).
#include <cstring>

#include "base/bytes.h"
#include "base/errors.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/btree.h"
#include "globals/directory.h"
#include "globals/lookup_hint.h"
#include "values/value_stack.h"
#include "variables/global_access.h"

namespace tessera {

namespace {

using namespace globals;

// The free blocks a global store must leave, else error 50 after it.
constexpr uint16_t kReserveBlocks = 7;

// Splits a resolved key into the global's name and the tree key (count
// byte, then the subscripts).
void splitKey(Machine& m, uint16_t key, Global& g, uint8_t* tkey) {
  uint8_t count = m.mem[key];
  uint8_t nameLen = m.mem[static_cast<uint16_t>(key + 1)] & 0x7F;
  if (nameLen < 1 || nameLen > kMaxName) raise(m, kErrName);
  g.nameLen = nameLen;
  // Eight bytes read from the partition (it has slack past its top), the
  // name's kept: g.name stays zero past it.
  uint64_t name = load64(m.mem + key + 2) & kByteMasks.first[nameLen];
  std::memcpy(g.name, &name, 8);
  const uint8_t* subs = m.mem + key + 2 + nameLen;
  uint16_t len = 0;
  for (uint8_t i = 0; i < count; i++) {
    len = static_cast<uint16_t>(len + 1 + subs[len]);
    if (len > kKeyRoom - 2) raise(m, kErrKeyLong);
  }
  tkey[0] = count;
  // A short key in one copy of 16 bytes; what follows it in tkey is not read.
  if (len <= 16) std::memcpy(tkey + 1, subs, 16);
  else std::memcpy(tkey + 1, subs, len);
}

// The stored value record of the value on top of the stack.  A numeric
// text of 255 characters has no room for its fraction-digit byte in a
// record and is kept as the string it also is.
uint16_t topRecord(Machine& m, uint8_t* rec) {
  uint8_t type = topType(m);
  uint16_t start = topStart(m);
  rec[0] = type;
  if (type == kTypeBinary) {
    std::memcpy(rec + 1, m.mem + start, 4);
    return 5;
  }
  uint16_t len = static_cast<uint16_t>(m.vsp - 2 - start);  // data bytes below the length
  if (len > 255) {
    rec[0] = kTypeString;
    len = 255;
  }
  rec[1] = static_cast<uint8_t>(len);
  std::memcpy(rec + 2, m.mem + start, len);
  return static_cast<uint16_t>(2 + len);
}

// Error 39 for a change while the file refuses them: a write has failed
// since the last checkpoint, or the file is open for reading only.
inline void refuseIfFailed(Machine& m) {
  openGlobals(m);
  if (m.gf.refuse) raise(m, kErrDisk);
}

// Finds the global and the data position for the key; false when the
// global does not exist or has no tree.
bool locate(Machine& m, uint16_t key, Global& g, uint8_t* tkey, Pos& p) {
  splitKey(m, key, g, tkey);
  if (hintLocate(m, g, tkey, p)) return true;
  if (!findGlobal(m, g) || g.root == kNone) return false;
  p = descendTree(m, g, tkey);  // the remembered path does not hold
  return true;
}

}  // namespace

bool globalFetch(Machine& m, uint16_t key) {
  Global g;
  uint8_t tkey[kKeyRoom];
  Pos p;
  if (!locate(m, key, g, tkey, p) || p.cmp != 0) return false;
  const uint8_t* blk = m.mem + getTree(m, g, p.block);
  pushStored(m, blk + p.off + 2 + keyLength(blk + p.off + 2));
  return true;
}

void globalStore(Machine& m, uint16_t key) {
  Global g;
  uint8_t tkey[kKeyRoom], rec[260];
  splitKey(m, key, g, tkey);
  refuseIfFailed(m);
  uint16_t recLen = topRecord(m, rec);
  Pos p;
  bool fits = dataEntryFits(tkey, recLen);
  if (fits && hintLocate(m, g, tkey, p)) {
    storeAt(m, g, p, tkey, rec, recLen);
  } else {
    if (!findGlobal(m, g)) addGlobal(m, g);
    storeNode(m, g, tkey, rec, recLen, fits);
  }
  if (m.gf.freeCount < kReserveBlocks) raise(m, kErrGlobalsFull);
}

void globalKill(Machine& m, uint16_t key) {
  Global g;
  uint8_t tkey[kKeyRoom];
  splitKey(m, key, g, tkey);
  refuseIfFailed(m);
  if (!findGlobal(m, g)) return;
  if (tkey[0] == 0) {
    killGlobal(m, g);
  } else if (g.root != kNone) {
    killSubtree(m, g, tkey);
  }
}

int globalData(Machine& m, uint16_t key) {
  Global g;
  uint8_t tkey[kKeyRoom];
  Pos p;
  if (!locate(m, key, g, tkey, p)) return 0;
  bool found = p.cmp == 0;
  int r = found ? 1 : 0;
  if (nextEntry(m, g, p, found)) {
    const uint8_t* blk = m.mem + getTree(m, g, p.block);
    if (keyHasPrefix(blk + p.off + 2, tkey)) r += 10;
  }
  return r;
}

uint16_t globalNextKey(Machine& m, uint16_t key) {
  Global g;
  uint8_t tkey[kKeyRoom];
  Pos p;
  if (!locate(m, key, g, tkey, p)) return 0;
  uint16_t found = p.block;
  if (!nextEntry(m, g, p, p.cmp == 0)) return 0;
  uint16_t next = static_cast<uint16_t>(getTree(m, g, p.block) + p.off + 2);
  // The next key collates after the one asked about, or the entries are
  // out of order and a walk would go round.  Within the block found it
  // does: the look-up takes only a block whose entries ascend.
  if (p.block != found && compareKeys(m.mem + next, tkey) <= 0) raise(m, kErrDisk);
  return next;
}

}  // namespace tessera
