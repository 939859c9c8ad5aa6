// Moving one block between GLOBALS.DAT and memory: record 6b first, then
// the five records after it, 128 bytes each.
#include "core/errors.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "host/host.h"

namespace tessera::globals {

// Byte offset in the file of record r.
static uint64_t recordOffset(uint32_t r) { return static_cast<uint64_t>(r) * kRecordSize; }

// Reads the six records of block b; a short record is a failure.
void readBlockRecords(Machine& m, uint16_t b, uint8_t* dst) {
  if (!m.gf.open || m.host == nullptr || b > kMaxBlock) raise(m, kErrDisk);
  uint32_t first = static_cast<uint32_t>(b) * kRecordsPerBlock;
  for (uint32_t i = 0; i < kRecordsPerBlock; i++) {
    int64_t n = m.host->fileRead(m.gf.handle, recordOffset(first + i), dst + i * kRecordSize, kRecordSize);
    if (n != kRecordSize) raise(m, kErrDisk);
  }
}

// Writes the six records of block b.
void writeBlockRecords(Machine& m, uint16_t b, const uint8_t* src) {
  if (!m.gf.open || m.host == nullptr || b > kMaxBlock) raise(m, kErrDisk);
  uint32_t first = static_cast<uint32_t>(b) * kRecordsPerBlock;
  for (uint32_t i = 0; i < kRecordsPerBlock; i++) {
    if (!m.host->fileWrite(m.gf.handle, recordOffset(first + i), src + i * kRecordSize, kRecordSize))
      raise(m, kErrDisk);
  }
}

}  // namespace tessera::globals
