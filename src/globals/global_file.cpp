// Opening and closing GLOBALS.DAT: block 0 is read and checked on open, and
// every buffer leaves the cache (written when dirty) on close.
#include "base/errors.h"
#include "devices/file_services.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/change_mark.h"
#include "globals/globals.h"
#include "globals/pager.h"
#include "host/host.h"
#include "variables/pool.h"

namespace tessera {
namespace globals {

namespace {

// Checks block 0 and takes the first directory pointer and the free count
// from it; the count must equal the 1 bits of the map (block 1 included
// when block 0's bits do not account for all of them).
void loadHeader(Machine& m) {
  uint16_t h = getBlock(m, 0);
  const uint8_t* b0 = m.mem + h;
  int dir = readPointer(b0 + kHdrFirstDir);
  uint16_t count = get16(b0 + kHdrFreeCount);
  if (dir == kBadPointer || count > kMaxBlock || (b0[kMapStart] & 0x80) != 0) raise(m, kErrDisk);
  uint16_t bits0 = countBits(b0 + kMapStart, kBlockSize - kMapStart);
  bool block1Used = (b0[kMapStart] & 0x40) == 0;
  writePointer(m.gf.firstDir, static_cast<uint16_t>(dir));
  m.gf.freeCount = count;
  // A file an earlier version left with its change mark may miss blocks:
  // it is read, not written, until repair has rebuilt it.
  if (hasChangeMark(b0)) m.gf.refuse = 2;
  if (count == bits0) return;
  if (count < bits0 || !block1Used) raise(m, kErrDisk);
  const uint8_t* b1 = m.mem + getBlock(m, 1);
  if (!looksLikeMapBlock1(b1) || bits0 + countBits(b1, kBlockSize) != count) raise(m, kErrDisk);
}

// Frees every buffer, writing the dirty ones first; false when a write
// failed.  A buffer whose write fails stays cached and dirty, so that the
// next close tries it again, unless its write had failed at a close before:
// then it is given up.  *kept tells whether any buffer stayed.
bool dropAllBuffers(Machine& m, bool* kept = nullptr) {
  bool ok = true;
  uint16_t h = m.cacheHead;
  uint16_t last = h;  // the last buffer left on the list
  for (int n = 0; n < 4096; n++) {
    uint16_t d = m.word(static_cast<uint16_t>(last + kBufNext));
    if (d == h) break;
    uint8_t& state = m.mem[static_cast<uint16_t>(d + kBufDirty)];
    if (state & kStateDirty) {
      try {
        writeBlockRecords(m, m.word(static_cast<uint16_t>(d + 1)), m.mem + d + kBufBytes, knownOf(state));
      } catch (const MError&) {
        ok = false;
        if (!(state & kStateWriteFailed)) {
          state = static_cast<uint8_t>(state | kStateWriteFailed);
          last = d;
          continue;
        }
      }
      state = 0;
    }
    state = static_cast<uint8_t>(state & ~kStateRemembered);
    poolFreeObject(m, d);
  }
  if (kept) *kept = last != h;
  return ok;
}

// Frees every buffer without writing it.
void discardAllBuffers(Machine& m) {
  uint16_t h = m.cacheHead;
  for (int n = 0; n < 4096; n++) {
    uint16_t d = m.word(static_cast<uint16_t>(h + kBufNext));
    if (d == h) break;
    m.mem[static_cast<uint16_t>(d + kBufDirty)] = 0;
    poolFreeObject(m, d);
  }
}

// Closes the file and forgets the file state.
void closeHandle(Machine& m) {
  pagerDrop(m);
  closeGlobalFile(m);
  m.gf.open = false;
}

// True when some buffer is changed.
bool anyDirty(Machine& m) {
  uint16_t one;
  return dirtyBlockList(m, &one, 1) > 0;
}

}  // namespace

bool writeDirtyBuffers(Machine& m) {
  uint16_t h = m.cacheHead;
  for (uint16_t d = m.word(static_cast<uint16_t>(h + kBufNext)); d != h;
       d = m.word(static_cast<uint16_t>(d + kBufNext))) {
    uint8_t& state = m.mem[static_cast<uint16_t>(d + kBufDirty)];
    if (!(state & kStateDirty)) continue;
    try {
      writeBlockRecords(m, m.word(static_cast<uint16_t>(d + 1)), m.mem + d + kBufBytes, knownOf(state));
    } catch (const MError&) {
      return false;
    }
    state = static_cast<uint8_t>(state & ~(kStateDirty | kStateWriteFailed));
  }
  return true;
}

void openGlobals(Machine& m) {
  if (m.gf.open) return;
  if (m.host == nullptr || m.cacheHead == 0) raise(m, kErrGlobalsFile);
  openGlobalFile(m);
  m.gf.open = true;
  ++m.gf.treeGen;
  try {
    pagerOpen(m);
    loadHeader(m);
  } catch (const MError&) {
    discardAllBuffers(m);
    closeHandle(m);
    throw;
  }
}

// A close whose writes fail raises 39 and leaves the file open with the
// unwritten buffers cached, for the next close; once none is left (those
// that failed twice were given up) the file is closed all the same, its
// journal left for the next open to roll the file back.  Buffers that may
// hold half an operation are not written at all: the file goes back to
// its last checkpoint.
void closeGlobals(Machine& m) {
  if (!m.gf.open) return;
  ++m.gf.treeGen;
  if (m.gf.pager->torn || m.gf.refuse == 2) {
    bool changes = anyDirty(m) || pagerPending(m);
    discardAllBuffers(m);
    if (m.gf.refuse != 2) pagerRollBack(m);
    closeHandle(m);
    if (changes) {
      m.gf.lost = true;
      raise(m, kErrDisk);
    }
    return;
  }
  bool kept = false;
  bool ok = dropAllBuffers(m, &kept);
  if (ok) ok = pagerCommit(m);
  if (!kept) {
    if (!ok) m.gf.lost = true;
    closeHandle(m);
  }
  if (!ok) raise(m, kErrDisk);
}

bool checkpointGlobals(Machine& m) {
  if (!m.gf.open || !m.gf.unsaved) return true;
  if (m.gf.pager->torn || m.gf.refuse == 2) return false;
  return writeDirtyBuffers(m) && pagerCommit(m);
}

}  // namespace globals

void globalsClose(Machine& m) { globals::closeGlobals(m); }

void globalsCheckpoint(Machine& m) {
  if (m.gf.unsaved) globals::checkpointGlobals(m);
}

int globalsWaitKey(Machine& m, int64_t timeoutMs) {
  constexpr int64_t kGraceMs = 100;
  Host& h = *m.host;
  if (timeoutMs >= 0 && timeoutMs <= kGraceMs) return h.waitKey(timeoutMs);
  int64_t start = h.monotonicMs();
  int k = h.waitKey(kGraceMs);
  if (k != kNoKey) return k;
  globals::checkpointGlobals(m);
  if (timeoutMs < 0) return h.waitKey(-1);
  int64_t left = timeoutMs - (h.monotonicMs() - start);
  return h.waitKey(left > 0 ? left : 0);
}

void globalsTick(Machine& m, int64_t dueMs) {
  int64_t now = m.host->monotonicMs();
  if (now - m.gf.checkpointMs < dueMs) return;
  globals::checkpointGlobals(m);
  m.gf.checkpointMs = now;  // a failed one is not tried again at every line
}

bool globalsChangesLost(const Machine& m) { return m.gf.lost; }

uint16_t globalsFreeCount(Machine& m) {
  globals::openGlobals(m);
  return m.gf.freeCount;
}

}  // namespace tessera
