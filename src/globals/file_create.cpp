// Laying out an empty global file.
#include "globals/file_create.h"

#include "globals/block_format.h"

namespace tessera::globals {

bool emptyGlobalFile(uint16_t n, std::vector<uint8_t>& out) {
  if (n > kMaxFreeBlocks) return false;
  bool twoMaps = n > kBlock0MaxFree;
  out.assign(twoMaps ? 2 * kBlockSize : kBlockSize, 0);
  writePointer(out.data() + kHdrFirstDir, kNone);
  put16(out.data() + kHdrFreeCount, n);
  // With n = 6087 blocks 1 to 6087 become free; with n = 6088 block 1 holds map bits, so blocks 2
  // to 6089 do. The map blocks' own bits stay 0, meaning in use.
  uint32_t first = twoMaps ? 2 : 1;
  for (uint32_t b = first; b < first + n; b++) out[mapByteOf(static_cast<uint16_t>(b))] |= mapMaskOf(static_cast<uint16_t>(b));
  return true;
}

}  // namespace tessera::globals
