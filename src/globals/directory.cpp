// Finding, adding and removing globals in the directory chain.  Every walk
// along the chain is bounded by the number of blocks a file can have.
#include "globals/directory.h"

#include <cstring>

#include "base/errors.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/block_map.h"
#include "globals/lookup_hint.h"

namespace tessera::globals {

namespace {

// Bytes of entry i of a directory block.
inline uint16_t entryAt(uint16_t h, uint8_t i) { return static_cast<uint16_t>(h + kDirEntries + i * kDirEntrySize); }

// The next block of the chain after the directory block at h.
inline uint16_t nextDir(const Machine& m, uint16_t h) {
  return static_cast<uint16_t>(readPointer(m.mem + h + kDirNext));
}

// Counts one step along the chain; a chain longer than the file is a cycle.
inline void step(Machine& m, int& steps) {
  if (++steps > kMaxBlock) raise(m, kErrDisk);
}

// True when directory entry e holds the global's name.
bool sameName(const Machine& m, uint16_t e, const Global& g) {
  return m.mem[e + kDeNameLen] == g.nameLen && std::memcmp(m.mem + e + kDeName, g.name, g.nameLen) == 0;
}

// A new empty directory block.
void initDirBlock(Machine& m, uint16_t b) {
  uint16_t h = newBlockBuffer(m, b);
  std::memset(m.mem + h, 0, kBlockSize);
  writePointer(m.mem + h + kDirNext, kNone);
  markDirty(m, h);
}

// The global's directory entry, checked to be still where it was found.
uint16_t ownEntry(Machine& m, const Global& g) {
  uint16_t h = getDirBlock(m, g.dirBlock);
  if (g.dirIndex >= m.mem[h + kDirCount]) raise(m, kErrDisk);
  uint16_t e = entryAt(h, g.dirIndex);
  if (!sameName(m, e, g)) raise(m, kErrDisk);
  return e;
}

}  // namespace

bool findGlobal(Machine& m, Global& g) {
  openGlobals(m);
  if (hintFindGlobal(m, g)) return true;
  int steps = 0;
  uint16_t walked[4], walkedBytes[4];  // the first blocks of the walk
  for (uint16_t b = firstDirectory(m); b != kNone;) {
    step(m, steps);
    uint16_t h = getDirBlock(m, b);
    if (steps <= 4) {
      walked[steps - 1] = b;
      walkedBytes[steps - 1] = h;
    }
    for (uint8_t i = 0, n = m.mem[h + kDirCount]; i < n; i++) {
      uint16_t e = entryAt(h, i);
      if (!sameName(m, e, g)) continue;
      g.dirBlock = b;
      g.dirIndex = i;
      g.root = static_cast<uint16_t>(readPointer(m.mem + e + kDeRoot));
      hintKeepGlobal(m, g, walked, walkedBytes, steps);
      return true;
    }
    b = nextDir(m, h);
  }
  g.dirBlock = kNone;
  g.root = kNone;
  return false;
}

void addGlobal(Machine& m, Global& g) {
  openGlobals(m);
  uint16_t target = firstDirectory(m);
  if (target == kNone) {
    target = allocBlock(m);
    initDirBlock(m, target);
    setFirstDirectory(m, target);
  } else {
    int steps = 0;
    for (;;) {
      step(m, steps);
      uint16_t h = getDirBlock(m, target);
      if (m.mem[h + kDirCount] < kDirMaxEntries) break;
      uint16_t next = nextDir(m, h);
      if (next != kNone) {
        target = next;
        continue;
      }
      uint16_t fresh = allocBlock(m);
      initDirBlock(m, fresh);
      h = getDirBlock(m, target);
      writePointer(m.mem + h + kDirNext, fresh);
      markDirty(m, h);
      target = fresh;
      break;
    }
  }
  uint16_t h = getDirBlock(m, target);
  uint8_t c = m.mem[h + kDirCount];
  uint16_t e = entryAt(h, c);
  std::memset(m.mem + e, 0, kDirEntrySize);
  m.mem[e + kDeNameLen] = g.nameLen;
  std::memcpy(m.mem + e + kDeName, g.name, g.nameLen);
  writePointer(m.mem + e + kDeRoot, kNone);
  m.mem[e + kDirEntrySize] = 0;
  m.mem[h + kDirCount] = static_cast<uint8_t>(c + 1);
  markDirty(m, h);
  g.dirBlock = target;
  g.dirIndex = c;
  g.root = kNone;
}

void removeGlobal(Machine& m, Global& g) {
  uint16_t e = ownEntry(m, g);
  uint16_t h = getDirBlock(m, g.dirBlock);
  uint8_t c = m.mem[h + kDirCount];
  uint16_t tail = static_cast<uint16_t>((c - g.dirIndex - 1) * kDirEntrySize + 1);
  std::memmove(m.mem + e, m.mem + e + kDirEntrySize, tail);
  m.mem[h + kDirCount] = static_cast<uint8_t>(c - 1);
  markDirty(m, h);
  uint16_t gone = g.dirBlock;
  g.dirBlock = kNone;
  g.root = kNone;
  if (c - 1 > 0) return;
  uint16_t next = nextDir(m, h);
  if (firstDirectory(m) == gone) {
    setFirstDirectory(m, next);
  } else {
    int steps = 0;
    uint16_t b = firstDirectory(m);
    for (;;) {
      if (b == kNone) raise(m, kErrDisk);  // not on the chain it was found on
      step(m, steps);
      uint16_t hb = getDirBlock(m, b);
      uint16_t after = nextDir(m, hb);
      if (after == gone) {
        writePointer(m.mem + hb + kDirNext, next);
        markDirty(m, hb);
        break;
      }
      b = after;
    }
  }
  freeBlock(m, gone);
  closeGlobals(m);
}

void setRoot(Machine& m, Global& g, uint16_t root) {
  uint16_t e = ownEntry(m, g);
  writePointer(m.mem + e + kDeRoot, root);
  markDirty(m, static_cast<uint16_t>(e - kDirEntries - g.dirIndex * kDirEntrySize));
  g.root = root;
}

}  // namespace tessera::globals
