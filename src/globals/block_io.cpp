// Moving one block between GLOBALS.DAT and memory: through the pager
// (globals/pager.h), which journals old bytes and keeps the read cache,
// down to the record file services (records 6b .. 6b+5, 128 bytes each).
#include "base/errors.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/pager.h"

namespace tessera::globals {

uint8_t readBlockRecords(Machine& m, uint16_t b, uint8_t* dst) {
  if (!m.gf.open || b > kMaxBlock) raise(m, kErrDisk);
  return pagerRead(m, b, dst);
}

void writeBlockRecords(Machine& m, uint16_t b, const uint8_t* src, uint8_t known) {
  if (!m.gf.open || b > kMaxBlock) raise(m, kErrDisk);
  pagerWrite(m, b, src, false, known);
}

}  // namespace tessera::globals
