// The pager: journal writes ahead of overwrites, the commit of a
// checkpoint, roll-back at open and at a failed close, the read cache.
#include "globals/pager.h"

#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "devices/file_services.h"
#include "globals/block_cache.h"
#include "globals/journal.h"
#include "host/dos_names.h"
#include "host/host.h"

namespace tessera {
namespace globals {

void PagerFree::operator()(Pager* p) const { delete p; }

namespace {

std::string fileName(const Machine& m) { return fieldToName(m.gf.fileField); }

// ---- the read cache ---------------------------------------------------------

// Empties the read cache and frees its memory.
void dropCache(Pager& p) {
  std::memset(p.cached, 0, sizeof p.cached);
  p.chunks.clear();
  p.chunkUsed = Pager::kChunkBlocks;
}

// The read-cache slot of block b, made when missing.
uint8_t* cacheSlot(Pager& p, uint16_t b) {
  if (p.cached[b]) return p.cached[b];
  if (p.chunkUsed == Pager::kChunkBlocks) {
    p.chunks.emplace_back(new uint8_t[static_cast<size_t>(Pager::kChunkBlocks) * kBlockSize]);
    p.chunkUsed = 0;
  }
  p.cached[b] = p.chunks.back().get() + static_cast<size_t>(p.chunkUsed++) * kBlockSize;
  return p.cached[b];
}

// ---- the journal ------------------------------------------------------------

// A failure of the file or its journal: stores are refused from now on.
[[noreturn]] void failed(Machine& m, bool inOperation) {
  if (m.gf.refuse == 0) m.gf.refuse = 1;
  if (inOperation) m.gf.pager->torn = true;
  raise(m, kErrDisk);
}

// Makes the journal with its header, before the first write of the data
// file since the checkpoint.  Blocks written past the old end before any
// old block is overwritten need nothing more: the old end cuts them off.
void startJournal(Machine& m, bool inOperation) {
  Pager& p = *m.gf.pager;
  Host& h = *m.host;
  p.journal = h.journalOpen(m.globalsDrive, fileName(m), true);
  if (p.journal < 0) failed(m, inOperation);
  p.salt = journalCheck(reinterpret_cast<const uint8_t*>(&p), sizeof(void*), static_cast<uint32_t>(h.monotonicMs())) ^
           (p.salt * 2654435761u + 1);
  uint8_t head[kJournalHeader];
  journalHeader(head, p.baseSize, p.salt);
  // The header reaches the disk with the first old bytes (one sync): until
  // an old block is overwritten, a file without it is whole.
  if (!h.fileTruncate(p.journal, 0) || !h.fileWrite(p.journal, 0, head, kJournalHeader)) failed(m, inOperation);
  p.journalEnd = kJournalHeader;
}

// The bytes of block b in the file as at the checkpoint (it has not been
// overwritten since): from the read cache, else read into `out`.
const uint8_t* oldImage(Machine& m, uint16_t b, uint8_t* out) {
  Pager& p = *m.gf.pager;
  if (p.cached[b]) return p.cached[b];
  readGlobalBlock(m, b, out);
  std::memcpy(cacheSlot(p, b), out, kBlockSize);
  p.verdict[b] = 0;
  return out;
}

// True when block b lies (partly) in the file of the checkpoint, was in use
// then, and its old bytes are not in the journal yet.  A block free at the
// checkpoint holds nothing the file then needed: rolled back, the map says
// free again.
inline bool needsSaving(const Pager& p, uint16_t b) {
  return static_cast<uint32_t>(b) * kBlockSize < p.baseSize && !p.saved[b] &&
         !(b < Pager::kMappedByBlock0 && p.freeAtBase[b]);
}

// Takes the free blocks of block 0's map as the file on the disk has it
// now (a checkpoint); none when block 0 cannot be read.
void noteBaseMap(Machine& m) {
  Pager& p = *m.gf.pager;
  p.freeAtBase.reset();
  uint8_t tmp[kBlockSize];
  const uint8_t* b0 = p.cached[0];
  if (b0 == nullptr) {
    try {
      pagerRead(m, 0, tmp);  // kept in the read cache: the header is read next
    } catch (const MError&) {
      return;
    }
    b0 = tmp;
  }
  for (int b = 1; b < Pager::kMappedByBlock0; b++)
    if ((b0[(b + 56) / 8] >> (7 - b % 8)) & 1) p.freeAtBase[b] = true;
}

// Puts the old bytes of block b into the journal, and with them those of
// every other changed buffer that will need it, so that one sync serves
// them all; the journal is synced before any of them is overwritten.
void saveOldImages(Machine& m, uint16_t b, bool inOperation) {
  Pager& p = *m.gf.pager;
  if (!p.batch) p.batch.reset(new uint8_t[static_cast<size_t>(Pager::kBatch) * kJournalRecord]);
  int n = 0;
  p.dirty[n++] = b;
  int more = dirtyBlockList(m, p.dirty + 1, Pager::kBatch - 1);
  for (int i = 1; i <= more; i++)
    if (p.dirty[i] != b && needsSaving(p, p.dirty[i])) p.dirty[n++] = p.dirty[i];
  uint8_t tmp[kBlockSize];
  try {
    for (int i = 0; i < n; i++)
      journalRecord(p.batch.get() + static_cast<size_t>(i) * kJournalRecord, p.dirty[i], oldImage(m, p.dirty[i], tmp),
                    p.salt);
  } catch (const MError&) {
    failed(m, inOperation);
  }
  Host& h = *m.host;
  uint32_t len = static_cast<uint32_t>(n) * kJournalRecord;
  if (!h.fileWrite(p.journal, p.journalEnd, p.batch.get(), len) || !h.fileSyncData(p.journal)) failed(m, inOperation);
  p.journalEnd += len;
  for (int i = 0; i < n; i++) p.saved[p.dirty[i]] = true;
}

}  // namespace

void pagerOpen(Machine& m) {
  if (!m.gf.pager) m.gf.pager.reset(new Pager);
  Pager& p = *m.gf.pager;
  Host& h = *m.host;
  dropCache(p);
  p.journal = -1;
  p.written = p.torn = false;
  p.saved.reset();
  m.gf.unsaved = false;
  m.gf.refuse = 0;
  m.gf.checkpointMs = h.monotonicMs();
  if (h.keepsJournals()) {
    std::string name = fileName(m);
    int j = h.journalOpen(m.globalsDrive, name, false);
    if (j >= 0) {
      JournalPlan plan = planRollBack(h, m.gf.handle, j);
      if (plan.kind == JournalPlan::kForeign) {
        h.fileClose(j);
        m.gf.refuse = 2;  // left for the user to look at: nothing is written
      } else if (!rollBack(h, m.globalsDrive, name, m.gf.handle, j, plan)) {
        raise(m, kErrDisk);
      }
    } else if (h.journalExists(m.globalsDrive, name)) {
      raise(m, kErrDisk);  // there but cannot be opened
    }
  }
  int64_t size = h.fileSize(m.gf.handle);
  p.baseSize = size < 0 ? 0 : static_cast<uint32_t>(size > UINT32_MAX ? UINT32_MAX : size);
  noteBaseMap(m);
}

uint8_t pagerRead(Machine& m, uint16_t b, uint8_t* dst) {
  Pager& p = *m.gf.pager;
  if (const uint8_t* c = p.cached[b]) {
    std::memcpy(dst, c, kBlockSize);
    return p.verdict[b];
  }
  readGlobalBlock(m, b, dst);
  std::memcpy(cacheSlot(p, b), dst, kBlockSize);
  p.verdict[b] = 0;
  return 0;
}

void pagerKnow(Machine& m, uint16_t b, uint8_t known) {
  Pager& p = *m.gf.pager;
  if (b <= kMaxBlock && p.cached[b]) p.verdict[b] = known;
}

void pagerWrite(Machine& m, uint16_t b, const uint8_t* src, bool inOperation, uint8_t known) {
  Pager& p = *m.gf.pager;
  if (m.gf.refuse == 2) raise(m, kErrDisk);
  if (m.host->keepsJournals()) {
    if (p.journal < 0) startJournal(m, inOperation);
    if (needsSaving(p, b)) saveOldImages(m, b, inOperation);
  }
  p.written = true;
  m.gf.unsaved = true;
  try {
    writeGlobalBlock(m, b, src);
  } catch (const MError&) {
    p.cached[b] = nullptr;  // what the file holds now is not known
    failed(m, inOperation);
  }
  std::memcpy(cacheSlot(p, b), src, kBlockSize);
  p.verdict[b] = known;
}

bool pagerCommit(Machine& m) {
  Pager& p = *m.gf.pager;
  Host& h = *m.host;
  if (p.torn || m.gf.refuse == 2) return false;
  if (p.written && !h.fileSyncData(m.gf.handle)) {
    if (m.gf.refuse == 0) m.gf.refuse = 1;
    return false;
  }
  if (p.journal >= 0) {
    h.fileClose(p.journal);
    p.journal = -1;
    if (!h.journalDelete(m.globalsDrive, fileName(m))) {
      // An emptied journal asks for nothing at the next open.
      int j = h.journalOpen(m.globalsDrive, fileName(m), false);
      bool ok = j >= 0 && h.fileTruncate(j, 0) && h.fileSyncData(j);
      if (j >= 0) h.fileClose(j);
      if (!ok) {
        if (m.gf.refuse == 0) m.gf.refuse = 1;
        return false;
      }
    }
  }
  int64_t size = h.fileSize(m.gf.handle);
  p.baseSize = size < 0 ? 0 : static_cast<uint32_t>(size);
  p.saved.reset();
  noteBaseMap(m);
  p.written = false;
  m.gf.refuse = 0;
  m.gf.unsaved = false;
  m.gf.checkpointMs = h.monotonicMs();
  return true;
}

void pagerRollBack(Machine& m) {
  Pager& p = *m.gf.pager;
  Host& h = *m.host;
  dropCache(p);
  if (p.journal < 0) return;  // nothing was written since the checkpoint
  JournalPlan plan = planRollBack(h, m.gf.handle, p.journal);
  int j = p.journal;
  p.journal = -1;
  if (plan.kind == JournalPlan::kForeign || !rollBack(h, m.globalsDrive, fileName(m), m.gf.handle, j, plan)) {
    if (plan.kind == JournalPlan::kForeign) h.fileClose(j);
    return;  // the journal stays for the next open
  }
}

void pagerDrop(Machine& m) {
  if (!m.gf.pager) return;
  Pager& p = *m.gf.pager;
  dropCache(p);
  if (p.journal >= 0) m.host->fileClose(p.journal);
  p.journal = -1;
}

bool pagerPending(const Machine& m) {
  return m.gf.pager && (m.gf.pager->written || m.gf.pager->journal >= 0);
}

std::string journalNameOf(const Machine& m) { return fileName(m) + "-journal"; }

}  // namespace globals
}  // namespace tessera
