// The boundary-tag allocator shared by the main pool and the symbol chunks:
// first fit from a rover, split from the top of the chosen block, and
// coalescing with free neighbours on free.
#include "base/partition.h"
#include "variables/pool.h"

namespace tessera {

namespace {

inline uint16_t off(uint32_t v) { return static_cast<uint16_t>(v); }
inline uint16_t sizeOf(const Machine& m, uint16_t b) { return m.word(off(b + 1)); }
inline uint16_t nextOf(const Machine& m, uint16_t b) { return m.word(off(b + 3)); }
inline uint16_t prevOf(const Machine& m, uint16_t b) { return m.word(off(b + 5)); }

// Writes the tags and sizes of a free block at both ends.
void markFree(Machine& m, uint16_t b, uint16_t size) {
  m.mem[b] = '-';
  m.setWord(off(b + 1), size);
  m.setWord(off(b + size - 3), size);
  m.mem[off(b + size - 1)] = '-';
}

// Inserts a free block right after the list head.
void linkFront(Machine& m, uint16_t head, uint16_t b) {
  uint16_t first = nextOf(m, head);
  m.setWord(off(b + 3), first);
  m.setWord(off(b + 5), head);
  m.setWord(off(first + 5), b);
  m.setWord(off(head + 3), b);
}

}  // namespace

void poolUnlinkFree(Machine& m, uint16_t b) {
  uint16_t next = nextOf(m, b);
  uint16_t prev = prevOf(m, b);
  m.setWord(off(prev + 3), next);
  m.setWord(off(next + 5), prev);
}

uint16_t poolAllocBlock(Machine& m, uint16_t head, uint16_t* rover, uint16_t size, uint16_t split) {
  if (size < kMinBlock) size = kMinBlock;
  uint16_t start = *rover;
  uint16_t b = start;
  do {
    uint16_t have = sizeOf(m, b);
    if (have >= size) {
      *rover = nextOf(m, b);
      uint16_t used = b;
      if (have - size < split) {
        poolUnlinkFree(m, b);
        size = have;
      } else {
        uint16_t rest = static_cast<uint16_t>(have - size);
        markFree(m, b, rest);
        used = off(b + rest);
      }
      m.mem[used] = '+';
      m.setWord(off(used + 1), size);
      m.mem[off(used + size - 1)] = '+';
      return used;
    }
    b = nextOf(m, b);
  } while (b != start);
  return 0;
}

uint16_t poolFreeBlock(Machine& m, uint16_t b, uint16_t head, uint16_t* rover) {
  uint16_t size = sizeOf(m, b);
  if (m.mem[off(b - 1)] != '+') {
    uint16_t below = m.word(off(b - 3));
    b = off(b - below);
    poolUnlinkFree(m, b);
    size = static_cast<uint16_t>(size + below);
  }
  uint16_t above = off(b + size);
  if (m.mem[above] != '+') {
    poolUnlinkFree(m, above);
    size = static_cast<uint16_t>(size + sizeOf(m, above));
    if (*rover == above) *rover = b;
  }
  markFree(m, b, size);
  linkFront(m, head, b);
  return b;
}

}  // namespace tessera
