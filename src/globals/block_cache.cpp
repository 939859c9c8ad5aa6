// The block-cache list and the buffers on it: finding a cached block,
// making a buffer, reading a block into it, and the eviction hook through
// which the storage pool hands a buffer back (written first when dirty).
#include "globals/block_cache.h"

#include <bit>
#include <cstring>

#include "base/assert.h"
#include "base/bytes.h"
#include "base/errors.h"
#include "globals/block_format.h"
#include "globals/globals.h"
#include "globals/pager.h"
#include "routines/routine_area.h"
#include "variables/pool.h"

namespace tessera {
namespace globals {

namespace {

inline uint16_t off(uint32_t v) { return static_cast<uint16_t>(v); }

// Link words of the lists, read and written whole: they lie inside the
// partition, never at its last byte.
inline uint16_t link(const Machine& m, uint16_t at) { return load16(m.mem + at); }
inline void setLink(Machine& m, uint16_t at, uint16_t v) { store16(m.mem + at, v); }

inline uint16_t nextOf(const Machine& m, uint16_t d) { return link(m, off(d + kBufNext)); }
inline uint16_t prevOf(const Machine& m, uint16_t d) { return link(m, off(d + kBufPrev)); }

// Takes a buffer off the block-cache list; an unlinked buffer points to itself.
void unlinkBuffer(Machine& m, uint16_t d) {
  uint16_t n = nextOf(m, d), p = prevOf(m, d);
  if (n == d) return;
  ++m.gf.listChanges;
  setLink(m, off(p + kBufNext), n);
  setLink(m, off(n + kBufPrev), p);
  setLink(m, off(d + kBufNext), d);
  setLink(m, off(d + kBufPrev), d);
}

// Puts an unlinked buffer right after buffer a (the head for the front).
void linkAfter(Machine& m, uint16_t a, uint16_t d) {
  ++m.gf.listChanges;
  uint16_t n = nextOf(m, a);
  setLink(m, off(d + kBufNext), n);
  setLink(m, off(d + kBufPrev), a);
  setLink(m, off(n + kBufPrev), d);
  setLink(m, off(a + kBufNext), d);
}

// Puts a buffer at the most recently used end of the list.
void linkFront(Machine& m, uint16_t d) { linkAfter(m, m.cacheHead, d); }

// --- the index of cached blocks ---------------------------------------------
// Every buffer on the list has its block in m.gf's open hash (linear probing,
// removal by shifting back), so that a look-up costs a probe or two instead
// of a walk along the list.  The entries are made when a buffer joins the
// list and removed when it leaves; an empty list empties the index too
// (the partition may have been laid out anew).

constexpr int kSlots = Machine::GlobalFile::kCacheSlots;

inline int homeSlot(uint16_t b) { return (b * 37) & (kSlots - 1); }

void indexClear(Machine& m) {
  std::memset(m.gf.cacheBlock, 0, sizeof m.gf.cacheBlock);
  std::memset(m.gf.cacheBuffer, 0, sizeof m.gf.cacheBuffer);
}

// The slot of block b, or -1.
int indexFind(const Machine& m, uint16_t b) {
  uint16_t want = off(b + 1u);
  for (int i = homeSlot(b), n = 0; n < kSlots; ++n, i = (i + 1) & (kSlots - 1)) {
    if (m.gf.cacheBlock[i] == want) return i;
    if (m.gf.cacheBlock[i] == 0) return -1;
  }
  return -1;
}

void indexAdd(Machine& m, uint16_t b, uint16_t d) {
  for (int i = homeSlot(b), n = 0; n < kSlots; ++n, i = (i + 1) & (kSlots - 1)) {
    if (m.gf.cacheBlock[i] == 0) {
      m.gf.cacheBlock[i] = off(b + 1u);
      m.gf.cacheBuffer[i] = d;
      return;
    }
  }
  raise(m, kErrDisk);  // more buffers than the partition can hold
}

void indexRemove(Machine& m, uint16_t b) {
  int i = indexFind(m, b);
  if (i < 0) return;
  for (int j = (i + 1) & (kSlots - 1); m.gf.cacheBlock[j] != 0; j = (j + 1) & (kSlots - 1)) {
    int home = homeSlot(off(m.gf.cacheBlock[j] - 1u));
    // The entry at j may move to the hole at i unless its home lies
    // cyclically in (i, j].
    bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (stays) continue;
    m.gf.cacheBlock[i] = m.gf.cacheBlock[j];
    m.gf.cacheBuffer[i] = m.gf.cacheBuffer[j];
    i = j;
  }
  m.gf.cacheBlock[i] = 0;
  m.gf.cacheBuffer[i] = 0;
}

}  // namespace

void forgetGlobalHints(Machine& m) {
  m.gf.touchedCount = 0;
  m.gf.hint.gen = 0;
  m.gf.hint.depth = 0;
  m.gf.hint.dirSteps = 0;
  m.gf.hint.leaf = 0xFFFF;
  ++m.gf.treeGen;
  indexClear(m);
  uint16_t h = m.cacheHead;
  if (h == 0) return;
  for (uint16_t d = nextOf(m, h); d != h; d = nextOf(m, d)) {
    indexAdd(m, m.word(off(d + 1)), d);
    m.mem[off(d + kBufDirty)] &= static_cast<uint8_t>(~kStateRemembered);
  }
}

namespace {

// The buffer holding block b, or 0.
uint16_t findCached(Machine& m, uint16_t b) {
  uint16_t h = m.cacheHead;
  if (nextOf(m, h) == h) {
    indexClear(m);
    ++m.gf.treeGen;
    return 0;
  }
  int i = indexFind(m, b);
  return i < 0 ? 0 : m.gf.cacheBuffer[i];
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
  indexAdd(m, b, d);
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
    m.mem[off(d + kBufDirty)] = readBlockRecords(m, b, m.mem + d + kBufBytes);
  } catch (const MError&) {
    poolFreeObject(m, d);  // clean: only unlinked and freed
    throw;
  }
  return d;
}

// Clears the checked mark and the known order of a buffer.
inline void uncheck(Machine& m, uint16_t d) {
  m.mem[off(d + kBufDirty)] &= static_cast<uint8_t>(~(kStateChecked | kStateOrder));
}

// True when the buffer is one the remembered look-ups rely on.
bool inHint(const Machine& m, uint16_t d) {
  const Machine::GlobalFile::LookupHint& h = m.gf.hint;
  if (h.gen != m.gf.treeGen) return false;
  uint16_t bytes = off(d + kBufBytes);
  for (int i = 0, n = h.dirSteps + h.depth; i < n; i++)
    if (h.bufs[i] == bytes) return true;
  return false;
}

}  // namespace

void touchBuffer(Machine& m, uint16_t bytes) { touch(m, off(bytes - kBufBytes)); }

namespace {

// Object links (variables/pool.h): an object's link field is 5 bytes below
// its data and holds the next and the previous object's link fields.
inline uint16_t objNext(const Machine& m, uint16_t l) { return link(m, l); }

// Moves object link x from the front of the object list to right after
// object link a.
void moveObjectAfter(Machine& m, uint16_t x, uint16_t a) {
  ++m.gf.listChanges;
  uint16_t head = m.objectHead, second = objNext(m, x);
  setLink(m, head, second);
  setLink(m, off(second + 2), head);
  uint16_t n = objNext(m, a);
  setLink(m, x, n);
  setLink(m, off(x + 2), a);
  setLink(m, off(n + 2), x);
  setLink(m, a, x);
}

// Where the nodes of buffers bytes[0..n-1] (node(bytes) gives them) stand
// at the front of a list whose first node is `first`, the last one touched
// first: 0 when they are its first n nodes, 1 when they follow one other
// node, -1 otherwise.
template <typename Next, typename Node>
int reversedAtFront(uint16_t first, const uint16_t* bytes, int n, Next next, Node node) {
  for (int skip = 0; skip < 2; skip++, first = next(first)) {
    uint16_t x = first;
    int i = n - 1;
    while (i >= 0 && x == node(bytes[i])) {
      x = next(x);
      i--;
    }
    if (i < 0) return skip;
  }
  return -1;
}

}  // namespace

void touchBuffers(Machine& m, const uint16_t* bytes, int n) {
  // Touched last time, and neither list changed since: nothing moves.
  if (n > 0 && bytes == m.gf.touchedBytes && n == m.gf.touchedCount && m.gf.listChanges == m.gf.touchedAt) return;
  auto buffer = [](uint16_t b) { return off(b - kBufBytes); };
  auto object = [](uint16_t b) { return off(b - kBufBytes - 5); };
  // Touching them in order brings them to the front in reverse order; when
  // they already stand so behind one other node, that node moves behind them.
  uint16_t h = m.cacheHead;
  switch (reversedAtFront(nextOf(m, h), bytes, n, [&m](uint16_t x) { return nextOf(m, x); }, buffer)) {
    case 0:
      break;
    case 1: {
      uint16_t x = nextOf(m, h);
      unlinkBuffer(m, x);
      linkAfter(m, buffer(bytes[0]), x);
      break;
    }
    default:
      for (int i = 0; i < n; i++) {
        uint16_t d = buffer(bytes[i]);
        if (nextOf(m, h) == d) continue;
        unlinkBuffer(m, d);
        linkFront(m, d);
      }
  }
  switch (reversedAtFront(objNext(m, m.objectHead), bytes, n, [&m](uint16_t x) { return objNext(m, x); }, object)) {
    case 0:
      break;
    case 1:
      moveObjectAfter(m, objNext(m, m.objectHead), object(bytes[0]));
      break;
    default:
      for (int i = 0; i < n; i++) poolTouchObject(m, buffer(bytes[i]));
  }
  m.gf.touchedBytes = bytes;
  m.gf.touchedCount = n;
  m.gf.touchedAt = m.gf.listChanges;
}

int dirtyBlockList(Machine& m, uint16_t* out, int max) {
  int n = 0;
  uint16_t h = m.cacheHead;
  for (uint16_t d = nextOf(m, h); d != h && n < max; d = nextOf(m, d))
    if (m.mem[off(d + kBufDirty)] & kStateDirty) out[n++] = m.word(off(d + 1));
  return n;
}

uint16_t cachedBytes(Machine& m, uint16_t b) {
  uint16_t d = findCached(m, b);
  return d == 0 ? 0 : off(d + kBufBytes);
}

uint16_t getBlock(Machine& m, uint16_t b) {
  uint16_t d = fetch(m, b);
  uncheck(m, d);
  ++m.gf.treeGen;  // the caller may change the bytes in any way
  return off(d + kBufBytes);
}

uint16_t newBlockBuffer(Machine& m, uint16_t b) {
  if (b > kMaxBlock) raise(m, kErrDisk);
  ++m.gf.treeGen;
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
  ++m.gf.treeGen;
  m.mem[off(d + kBufDirty)] = 0;
  poolFreeObject(m, d);
}

uint16_t getTreeBlock(Machine& m, uint16_t b) {
  if (b == kNone || b > kMaxBlock) raise(m, kErrDisk);
  if (uint16_t bytes = frontLeaf(m, b)) return bytes;
  uint16_t d = fetch(m, b);
  uint8_t& state = m.mem[off(d + kBufDirty)];
  if (!(state & kStateChecked)) {
    if (treeBlockFault(m.mem + d + kBufBytes) != nullptr) raise(m, kErrDisk);
    state = static_cast<uint8_t>(state | kStateChecked);
    if (!(state & kStateDirty)) pagerKnow(m, b, knownOf(state));
  }
  return off(d + kBufBytes);
}

uint16_t getDirBlock(Machine& m, uint16_t b) {
  if (b == kNone || b > kMaxBlock) raise(m, kErrDisk);
  uint16_t d = fetch(m, b);
  uncheck(m, d);
  uint16_t bytes = off(d + kBufBytes);
  if (dirBlockFault(m.mem + bytes) != nullptr) raise(m, kErrDisk);
  return bytes;
}

void putBlock(Machine& m, uint16_t b, const uint8_t* bytes, uint8_t known) {
  uint16_t dst = newBlockBuffer(m, b);
  std::memmove(m.mem + dst, bytes, kBlockSize);
  markDirty(m, dst);
  TESSERA_ASSERT(!(known & kStateChecked) || treeBlockFault(m.mem + dst) == nullptr);
  bufferState(m, dst) |= known;
}

}  // namespace globals

// Called by the pool before a buffer's block is freed: a dirty block is
// written first (error 39 leaves the buffer cached), then the buffer leaves
// the block-cache list.
void blockBufferEvicted(Machine& m, uint16_t data) {
  using namespace globals;
  uint16_t d = data;
  if (inHint(m, d)) ++m.gf.treeGen;
  // What was found out about the bytes goes with them to the read cache,
  // and leaves the buffer, so that the freed bytes are the same whether or
  // not it was remembered.
  uint8_t known = knownOf(m.mem[static_cast<uint16_t>(d + kBufDirty)]);
  m.mem[static_cast<uint16_t>(d + kBufDirty)] &= static_cast<uint8_t>(~kStateRemembered);
  if (m.mem[static_cast<uint16_t>(d + kBufDirty)] & kStateDirty) {
    uint16_t b = m.word(static_cast<uint16_t>(d + 1));
    if (!m.gf.open || b > kMaxBlock) raise(m, kErrDisk);
    // Room made in the middle of an operation.
    pagerWrite(m, b, m.mem + d + kBufBytes, true, known);
    m.mem[static_cast<uint16_t>(d + kBufDirty)] = 0;
  }
  if (nextOf(m, d) != d) indexRemove(m, m.word(static_cast<uint16_t>(d + 1)));
  unlinkBuffer(m, d);
}

}  // namespace tessera
