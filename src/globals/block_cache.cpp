// The block-cache list and the buffers on it: finding a cached block,
// making a buffer, reading a block into it, and the eviction hook through
// which the storage pool hands a buffer back (written first when dirty).
#include "globals/block_cache.h"

#include <cstring>

#include "core/errors.h"
#include "globals/block_format.h"
#include "globals/change_mark.h"
#include "globals/globals.h"
#include "variables/pool.h"

namespace tessera {
namespace globals {

namespace {

// More buffers than the partition can hold: the list is damaged.
constexpr int kMaxBuffers = 128;

inline uint16_t off(uint32_t v) { return static_cast<uint16_t>(v); }
inline uint16_t nextOf(const Machine& m, uint16_t d) { return m.word(off(d + kBufNext)); }
inline uint16_t prevOf(const Machine& m, uint16_t d) { return m.word(off(d + kBufPrev)); }

// Takes a buffer off the block-cache list; an unlinked buffer points to itself.
void unlinkBuffer(Machine& m, uint16_t d) {
  uint16_t n = nextOf(m, d), p = prevOf(m, d);
  if (n == d) return;
  m.setWord(off(p + kBufNext), n);
  m.setWord(off(n + kBufPrev), p);
  m.setWord(off(d + kBufNext), d);
  m.setWord(off(d + kBufPrev), d);
}

// Puts a buffer at the most recently used end of the list.
void linkFront(Machine& m, uint16_t d) {
  uint16_t h = m.cacheHead;
  uint16_t first = nextOf(m, h);
  m.setWord(off(d + kBufNext), first);
  m.setWord(off(d + kBufPrev), h);
  m.setWord(off(first + kBufPrev), d);
  m.setWord(off(h + kBufNext), d);
}

// The buffer holding block b, or 0; searched from the most recently used.
uint16_t findCached(Machine& m, uint16_t b) {
  uint16_t h = m.cacheHead;
  uint16_t d = nextOf(m, h);
  for (int n = 0; d != h; n++) {
    if (n >= kMaxBuffers) raise(m, kErrDisk);
    if (m.mem[d] == 0 && m.word(off(d + 1)) == b) return d;
    d = nextOf(m, d);
  }
  return 0;
}

// A fresh clean buffer for block b at the front of the list.
uint16_t allocBuffer(Machine& m, uint16_t b) {
  uint16_t d = poolAllocObject(m, kBufDataSize, 'G');
  if (d == 0 && routineReleaseForBuffer(m)) d = poolAllocObject(m, kBufDataSize, 'G');
  if (d == 0) raise(m, kErrSymbols);  // the pool is full of symbol chunks
  m.mem[d] = 0;
  m.setWord(off(d + 1), b);
  m.mem[off(d + kBufDirty)] = 0;
  m.setWord(off(d + kBufNext), d);
  m.setWord(off(d + kBufPrev), d);
  linkFront(m, d);
  return d;
}

// Makes a cached buffer the most recently used of both lists.
void touch(Machine& m, uint16_t d) {
  if (nextOf(m, m.cacheHead) != d) {
    unlinkBuffer(m, d);
    linkFront(m, d);
  }
  poolTouchObject(m, d);
}

// The buffer data offset of block b, read when not cached.
uint16_t fetch(Machine& m, uint16_t b) {
  if (b > kMaxBlock) raise(m, kErrDisk);
  uint16_t d = findCached(m, b);
  if (d != 0) {
    touch(m, d);
    return d;
  }
  d = allocBuffer(m, b);
  try {
    readBlockRecords(m, b, m.mem + d + kBufBytes);
  } catch (const MError&) {
    poolFreeObject(m, d);  // clean: only unlinked and freed
    throw;
  }
  return d;
}

// Clears the checked mark of a buffer.
inline void uncheck(Machine& m, uint16_t d) { m.mem[off(d + kBufDirty)] &= static_cast<uint8_t>(~kStateChecked); }

}  // namespace

uint16_t getBlock(Machine& m, uint16_t b) {
  uint16_t d = fetch(m, b);
  uncheck(m, d);
  return off(d + kBufBytes);
}

uint16_t newBlockBuffer(Machine& m, uint16_t b) {
  if (b > kMaxBlock) raise(m, kErrDisk);
  uint16_t d = findCached(m, b);
  if (d != 0) {
    touch(m, d);
    uncheck(m, d);
    return off(d + kBufBytes);
  }
  return off(allocBuffer(m, b) + kBufBytes);
}

void discardBlock(Machine& m, uint16_t b) {
  uint16_t d = findCached(m, b);
  if (d == 0) return;
  m.mem[off(d + kBufDirty)] = 0;
  poolFreeObject(m, d);
}

uint16_t getTreeBlock(Machine& m, uint16_t b) {
  if (b == kNone || b > kMaxBlock) raise(m, kErrDisk);
  uint16_t d = fetch(m, b);
  uint8_t& state = m.mem[off(d + kBufDirty)];
  if (!(state & kStateChecked)) {
    if (treeBlockFault(m.mem + d + kBufBytes) != nullptr) raise(m, kErrDisk);
    state = static_cast<uint8_t>(state | kStateChecked);
  }
  return off(d + kBufBytes);
}

uint16_t getDirBlock(Machine& m, uint16_t b) {
  if (b == kNone || b > kMaxBlock) raise(m, kErrDisk);
  uint16_t bytes = getBlock(m, b);
  if (dirBlockFault(m.mem + bytes) != nullptr) raise(m, kErrDisk);
  return bytes;
}

void putBlock(Machine& m, uint16_t b, const uint8_t* bytes) {
  uint16_t dst = newBlockBuffer(m, b);
  std::memmove(m.mem + dst, bytes, kBlockSize);
  markDirty(m, dst);
}

}  // namespace globals

__attribute__((weak)) bool routineReleaseForBuffer(Machine&) { return false; }

// Called by the pool before a buffer's block is freed: a dirty block is
// written first (error 39 leaves the buffer cached), then the buffer leaves
// the block-cache list.
void blockBufferEvicted(Machine& m, uint16_t data) {
  using namespace globals;
  uint16_t d = data;
  if (m.mem[static_cast<uint16_t>(d + kBufDirty)] & kStateDirty) {
    markChanging(m);
    writeBlockRecords(m, m.word(static_cast<uint16_t>(d + 1)), m.mem + d + kBufBytes);
    m.mem[static_cast<uint16_t>(d + kBufDirty)] = 0;
  }
  unlinkBuffer(m, d);
}

}  // namespace tessera
