// The remembered directory entry and search path: using them, keeping
// them, and keeping the known key order of block buffers.
#include "globals/lookup_hint.h"

#include <cstring>

#include "base/errors.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/pager.h"

namespace tessera::globals {

namespace {

using Hint = Machine::GlobalFile::LookupHint;

constexpr uint16_t kNoLeaf = 0xFFFF;
constexpr int kMaxDirSteps = 4;
constexpr int kMaxPath = 8;
constexpr int kMaxForward = 8;  // entries stepped over from the last position


// True when the hint holds and is about g's name.
bool holdsFor(const Machine& m, const Global& g) {
  const Hint& h = m.gf.hint;
  return h.gen == m.gf.treeGen && h.gen != 0 && h.nameLen == g.nameLen && sameName(h.name, g.name, g.nameLen);
}

// True when the data block at `bytes` is still the one the descent would
// reach and accept: checked sound, of g's name, under the path's parent.
bool leafStands(const Machine& m, const Global& g, uint16_t bytes) {
  const Hint& h = m.gf.hint;
  const uint8_t* blk = m.mem + bytes;
  if (!(m.mem[static_cast<uint16_t>(bytes - kBufBytes + kBufDirty)] & kStateChecked)) return false;
  if (bufferBlock(m, bytes) != h.leaf || tKind(blk) != kKindData) return false;
  if (blk[kTNameLen] != g.nameLen || !sameName(blk + kTName, g.name, g.nameLen)) return false;
  const uint8_t* p = blk + kTParent;
  if (h.depth == 1) return p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
  return p[0] == 0 && get16(p + 1) == h.pathBlock[h.depth - 2];
}

// Remembers the position found in the data block.
void keepPosition(Hint& h, const Pos& p, uint16_t prevOff) {
  h.pos = p.index;
  h.posOff = p.off;
  h.prevOff = p.index == 0 ? 0 : prevOff;
}

// Searches the data block from the last position found, its entries being
// in ascending order: the first entry not below the key, as searchBlock
// finds it.  False when the last position does not lead there quickly.
bool searchFromLast(const uint8_t* blk, const Hint& h, const SearchKey& key, Pos& p, uint16_t* prevOut) {
  uint16_t count = tCount(blk), i = h.pos, o = h.posOff, prev = h.prevOff;
  if (o < kTEntries || i > count || (i == 0 ? o != kTEntries : prev < kTEntries)) return false;
  int c = 1;
  if (i < count) c = compareLead(key, blk + o + 2);
  if (c <= 0 || i == count) {
    // The key is not above entry i: it belongs there when it is above the
    // entry before, as it is when it equals entry i (the entries ascend).
    if (c != 0 && i > 0 && compareLead(key, blk + prev + 2) <= 0) return false;
  } else {
    for (int steps = 0; c > 0; steps++) {
      if (steps == kMaxForward) return false;
      prev = o;
      o = static_cast<uint16_t>(o + entrySize(blk, o));
      if (++i == count) break;
      c = compareLead(key, blk + o + 2);
    }
  }
  p.index = i;
  p.off = o;
  p.cmp = c;
  *prevOut = prev;
  return true;
}

}  // namespace

bool hintFindGlobal(Machine& m, Global& g) {
  const Hint& h = m.gf.hint;
  if (h.dirSteps == 0 || !holdsFor(m, g)) return false;
  touchBuffers(m, h.bufs, h.dirSteps);
  g.dirBlock = h.dirBlock;
  g.dirIndex = h.dirIndex;
  g.root = h.root;
  return true;
}

void hintKeepGlobal(Machine& m, const Global& g, const uint16_t* blocks, const uint16_t* bytes, int steps) {
  Hint& h = m.gf.hint;
  m.gf.touchedCount = 0;  // the buffers below change
  h.gen = 0;
  h.depth = 0;
  h.dirSteps = 0;
  h.leaf = kNoLeaf;
  if (steps < 1 || steps > kMaxDirSteps) return;
  // A later block of the walk may have evicted an earlier one.
  for (int i = 0; i < steps; i++)
    if (cachedBytes(m, blocks[i]) != bytes[i]) return;
  h.nameLen = g.nameLen;
  std::memcpy(h.name, g.name, sizeof h.name);
  h.root = g.root;
  h.dirBlock = g.dirBlock;
  h.dirIndex = g.dirIndex;
  h.dirSteps = static_cast<uint8_t>(steps);
  for (int i = 0; i < steps; i++) h.bufs[i] = bytes[i];
  h.gen = m.gf.treeGen;
}

namespace {

// When the remembered path, the hint holding for g's name, holds for its
// root and the key: true, with p the position in its data block,
// remembered.  Nothing is touched.
bool heldPathFinds(Machine& m, const Global& g, const uint8_t* key, const SearchKey& sk, Pos& p) {
  Hint& h = m.gf.hint;
  if (h.depth == 0 || h.root != g.root) return false;
  if (h.hasLo && compareLead(sk, h.lo) < 0) return false;
  if (h.hasHi && compareLead(sk, h.hi) >= 0) return false;
  uint16_t lb = h.leafBuf;
  if (!leafStands(m, g, lb)) return false;
  const uint8_t* blk = m.mem + lb;
  // Order not known: the entries changed in a way not told to the hint,
  // so the last position is not known either.
  if (!(m.mem[static_cast<uint16_t>(lb - kBufBytes + kBufDirty)] & kStateOrderKnown)) h.posOff = 0;
  uint16_t prevOff = 0;
  if (!entriesAscending(m, lb)) raise(m, kErrDisk);  // a damaged block
  if (!searchFromLast(blk, h, sk, p, &prevOff)) searchBlock(blk, sk, p, &prevOff);
  if (p.cmp > 0 && p.index >= tCount(blk)) checkPastEnd(m, g, blk, key);
  p.block = h.leaf;
  keepPosition(h, p, prevOff);
  return true;
}

}  // namespace

bool hintSearch(Machine& m, const Global& g, const uint8_t* key, Pos& p) {
  if (!holdsFor(m, g) || !heldPathFinds(m, g, key, SearchKey(key), p)) return false;
  const Hint& h = m.gf.hint;
  touchBuffers(m, h.bufs + h.dirSteps, h.depth);
  return true;
}

bool hintLocate(Machine& m, Global& g, const uint8_t* key, Pos& p) {
  openGlobals(m);
  const Hint& h = m.gf.hint;
  if (h.dirSteps == 0 || !holdsFor(m, g)) return false;
  g.root = h.root;
  if (!heldPathFinds(m, g, key, SearchKey(key, SearchKey::InKeyBuffer{}), p)) return false;
  g.dirBlock = h.dirBlock;
  g.dirIndex = h.dirIndex;
  // The directory walk's blocks, then the descent's, in one go.
  touchBuffers(m, h.bufs, h.dirSteps + h.depth);
  return true;
}

void noteIndexLevel(Machine& m, PathNote& n, uint16_t b, uint16_t h, uint16_t at, uint16_t j) {
  if (!n.ok) return;
  if (n.depth >= kMaxPath - 1 || !entriesAscending(m, h)) {
    n.ok = false;
    return;
  }
  const uint8_t* blk = m.mem + h;
  n.block[n.depth] = b;
  n.bytes[n.depth] = h;
  n.depth++;
  // Keys from this entry's key (any key for the first entry) up to the
  // next entry's key take this entry.
  if (j > 0) {
    const uint8_t* k = blk + at + 2;
    if (!n.hasLo || compareKeys(k, n.lo) > 0) {
      std::memcpy(n.lo, k, keyLength(k));
      n.hasLo = true;
    }
  }
  if (j + 1 < tCount(blk)) {
    const uint8_t* k = blk + at + entrySize(blk, at) + 2;
    if (!n.hasHi || compareKeys(k, n.hi) < 0) {
      std::memcpy(n.hi, k, keyLength(k));
      n.hasHi = true;
    }
  }
}

void keepPath(Machine& m, const Global& g, PathNote& n, uint16_t b, uint16_t h, const Pos& p, uint16_t prevOff) {
  Hint& hint = m.gf.hint;
  if (!n.ok || !holdsFor(m, g) || hint.root != g.root) return;
  n.block[n.depth] = b;
  n.bytes[n.depth] = h;
  uint8_t depth = static_cast<uint8_t>(n.depth + 1);
  // Fetching a lower block may have evicted an upper one.
  for (uint8_t i = 0; i < depth; i++)
    if (cachedBytes(m, n.block[i]) != n.bytes[i]) return;
  for (uint8_t i = 0; i < hint.dirSteps; i++)
    if (hint.bufs[i] == h) return;
  m.gf.touchedCount = 0;  // the buffers below change
  hint.depth = depth;
  for (uint8_t i = 0; i < depth; i++) {
    hint.pathBlock[i] = n.block[i];
    hint.bufs[hint.dirSteps + i] = n.bytes[i];
  }
  hint.leaf = b;
  hint.leafBuf = h;
  hint.hasLo = n.hasLo;
  hint.hasHi = n.hasHi;
  if (n.hasLo) std::memcpy(hint.lo, n.lo, keyLength(n.lo));
  if (n.hasHi) std::memcpy(hint.hi, n.hi, keyLength(n.hi));
  keepPosition(hint, p, prevOff);
}

uint16_t hintPrevOff(const Machine& m, uint16_t b, uint16_t k, uint16_t off) {
  const Hint& h = m.gf.hint;
  return b == h.leaf && k == h.pos && off == h.posOff && off != 0 ? h.prevOff : 0;
}

void hintEntriesChanged(Machine& m, uint16_t b, uint16_t k) {
  Hint& h = m.gf.hint;
  if (b == h.leaf && k < h.pos) h.posOff = 0;
}


bool findEntriesAscending(Machine& m, uint16_t h) {
  uint8_t& state = m.mem[static_cast<uint16_t>(h - kBufBytes + kBufDirty)];
  if (!(state & kStateOrderKnown)) {
    const uint8_t* blk = m.mem + h;
    bool up = true;
    uint16_t off = kTEntries;
    for (uint16_t i = 1, n = tCount(blk); i < n && up; i++) {
      uint16_t next = static_cast<uint16_t>(off + entrySize(blk, off));
      up = compareStoredKeys(blk + off + 2, blk + next + 2) < 0;
      off = next;
    }
    state = static_cast<uint8_t>(state | kStateOrderKnown | (up ? kStateAscending : 0));
    if (!(state & kStateDirty)) pagerKnow(m, bufferBlock(m, h), knownOf(state));
  }
  return (state & kStateAscending) != 0;
}

void keepOrderAfterInsert(Machine& m, uint16_t h, uint16_t k, uint16_t off, uint16_t prevOff, bool wasAscending) {
  if (!wasAscending) return;
  const uint8_t* blk = m.mem + h;
  if (k > 0 && compareStoredKeys(blk + prevOff + 2, blk + off + 2) >= 0) return;
  if (k + 1 < tCount(blk)) {
    uint16_t after = static_cast<uint16_t>(off + entrySize(blk, off));
    if (compareStoredKeys(blk + off + 2, blk + after + 2) >= 0) return;
  }
  m.mem[static_cast<uint16_t>(h - kBufBytes + kBufDirty)] |= kStateOrder;
}

}  // namespace tessera::globals
