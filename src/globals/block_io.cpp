// Moving one block between GLOBALS.DAT and memory through the record file
// services: records 6b .. 6b+5, 128 bytes each.
#include <cstring>

#include "core/errors.h"
#include "devices/file_services.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/change_mark.h"

namespace tessera::globals {

// Block 0 read back while this run's change mark is on the disk comes
// without it: the mark is not part of the block's contents.
void readBlockRecords(Machine& m, uint16_t b, uint8_t* dst) {
  if (!m.gf.open || b > kMaxBlock) raise(m, kErrDisk);
  readGlobalBlock(m, b, dst);
  if (b == 0 && m.gf.changeMark == 1) dst[3] = dst[4] = 0;
}

// Block 0 goes out with the change mark while it is set.
void writeBlockRecords(Machine& m, uint16_t b, const uint8_t* src) {
  if (!m.gf.open || b > kMaxBlock) raise(m, kErrDisk);
  if (b == 0 && m.gf.changeMark != 0) {
    uint8_t copy[kBlockSize];
    std::memcpy(copy, src, kBlockSize);
    putChangeMark(copy);
    writeGlobalBlock(m, b, copy);
    return;
  }
  writeGlobalBlock(m, b, src);
}

}  // namespace tessera::globals
