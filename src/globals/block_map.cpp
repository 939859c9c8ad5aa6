// Allocation and freeing through the map bits of block 0 and, in large
// files, map block 1.
#include "globals/block_map.h"

#include "base/errors.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"

namespace tessera::globals {

namespace {

// Writes the in-memory free count into block 0.
void storeFreeCount(Machine& m, uint16_t count) {
  m.gf.freeCount = count;
  uint16_t h0 = getBlock(m, 0);
  put16(m.mem + h0 + kHdrFreeCount, count);
  markDirty(m, h0);
}

// Map block 1 after checking that it is one: block 0 marks block 1 in use
// and its bits stop at block 10922.
uint16_t getMapBlock1(Machine& m) {
  uint16_t h0 = getBlock(m, 0);
  if ((m.mem[h0 + kMapStart] & 0x40) != 0) raise(m, kErrDisk);
  uint16_t h1 = getBlock(m, 1);
  if (!looksLikeMapBlock1(m.mem + h1)) raise(m, kErrDisk);
  return h1;
}

// Index of the first non-zero byte among n bytes, or -1.
int firstNonZero(const uint8_t* p, int n) {
  for (int i = 0; i < n; i++)
    if (p[i] != 0) return i;
  return -1;
}

// Clears the highest 1 bit of a map byte and gives its position (0 = MSB).
int takeBit(uint8_t& byte) {
  int bit = __builtin_clz(static_cast<unsigned>(byte)) - (8 * sizeof(unsigned) - 8);
  byte = static_cast<uint8_t>(byte & ~(0x80 >> bit));
  return bit;
}

}  // namespace

uint16_t allocBlock(Machine& m) {
  if (m.gf.freeCount == 0) raise(m, kErrGlobalsFull);
  uint16_t h = getBlock(m, 0);
  uint32_t scanBase = 0;  // scan index of the first byte of this map block
  int i = firstNonZero(m.mem + h + kMapStart, kBlockSize - kMapStart);
  uint16_t at = kMapStart;
  if (i < 0) {
    h = getMapBlock1(m);
    scanBase = kBlockSize - kMapStart;
    at = 0;
    i = firstNonZero(m.mem + h, kBlockSize);
    if (i < 0) raise(m, kErrDisk);  // the count promised a free block
  }
  uint8_t& byte = m.mem[static_cast<uint16_t>(h + at + i)];
  uint8_t saved = byte;
  int bit = takeBit(byte);
  uint32_t b = 8 * (scanBase + static_cast<uint32_t>(i)) + static_cast<uint32_t>(bit);
  if (b == 0 || b > kMaxBlock) {
    byte = saved;
    raise(m, kErrDisk);
  }
  markDirty(m, h);
  storeFreeCount(m, static_cast<uint16_t>(m.gf.freeCount - 1));
  return static_cast<uint16_t>(b);
}

void freeBlock(Machine& m, uint16_t b) {
  if (b == kNone || b > kMaxBlock) raise(m, kErrDisk);
  uint32_t idx = mapByteOf(b);
  uint16_t h = idx < kBlockSize ? getBlock(m, 0) : getMapBlock1(m);
  uint8_t& byte = m.mem[static_cast<uint16_t>(h + idx % kBlockSize)];
  if ((byte & mapMaskOf(b)) != 0) raise(m, kErrDisk);  // already free
  byte = static_cast<uint8_t>(byte | mapMaskOf(b));
  markDirty(m, h);
  discardBlock(m, b);
  if (m.gf.freeCount >= kMaxBlock) raise(m, kErrDisk);
  storeFreeCount(m, static_cast<uint16_t>(m.gf.freeCount + 1));
}

uint16_t firstDirectory(const Machine& m) {
  int p = readPointer(m.gf.firstDir);
  return p == kBadPointer ? kNone : static_cast<uint16_t>(p);
}

void setFirstDirectory(Machine& m, uint16_t b) {
  uint16_t h0 = getBlock(m, 0);
  writePointer(m.mem + h0 + kHdrFirstDir, b);
  markDirty(m, h0);
  writePointer(m.gf.firstDir, b);
}

}  // namespace tessera::globals
