// Moving one block between GLOBALS.DAT and memory through the record file
// services: records 6b .. 6b+5, 128 bytes each.
#include "core/errors.h"
#include "devices/file_services.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"

namespace tessera::globals {

void readBlockRecords(Machine& m, uint16_t b, uint8_t* dst) {
  if (!m.gf.open || b > kMaxBlock) raise(m, kErrDisk);
  readGlobalBlock(m, b, dst);
}

void writeBlockRecords(Machine& m, uint16_t b, const uint8_t* src) {
  if (!m.gf.open || b > kMaxBlock) raise(m, kErrDisk);
  writeGlobalBlock(m, b, src);
}

}  // namespace tessera::globals
