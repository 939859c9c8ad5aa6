// Opening and closing GLOBALS.DAT: block 0 is read and checked on open, and
// every buffer leaves the cache (written when dirty) on close.
#include "core/errors.h"
#include "devices/file_services.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/change_mark.h"
#include "globals/globals.h"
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
  m.gf.changeMark = hasChangeMark(b0) ? 2 : 0;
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
        writeBlockRecords(m, m.word(static_cast<uint16_t>(d + 1)), m.mem + d + kBufBytes);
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

// Closes the file and forgets the file state.
void closeHandle(Machine& m) {
  closeGlobalFile(m);
  m.gf.open = false;
}

}  // namespace

void openGlobals(Machine& m) {
  if (m.gf.open) return;
  if (m.host == nullptr || m.cacheHead == 0) raise(m, kErrGlobalsFile);
  openGlobalFile(m);
  m.gf.open = true;
  ++m.gf.treeGen;
  try {
    loadHeader(m);
  } catch (const MError&) {
    dropAllBuffers(m);
    closeHandle(m);
    throw;
  }
}

// A close whose writes fail raises 39 and leaves the file open with the
// unwritten buffers cached, for the next close; once none is left (those
// that failed twice were given up) the file is closed all the same.
void closeGlobals(Machine& m) {
  if (!m.gf.open) return;
  ++m.gf.treeGen;
  bool kept = false;
  bool ok = dropAllBuffers(m, &kept);
  if (ok) clearChangeMark(m);
  if (!kept) closeHandle(m);
  if (!ok) raise(m, kErrDisk);
}

}  // namespace globals

void globalsClose(Machine& m) { globals::closeGlobals(m); }

uint16_t globalsFreeCount(Machine& m) {
  globals::openGlobals(m);
  return m.gf.freeCount;
}

}  // namespace tessera
