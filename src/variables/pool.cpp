// Laying out the dynamic part of the partition: the permanent head block,
// the routine area, the two free-list heads, the one free block and the top
// sentinel.
#include "variables/pool.h"

#include "base/partition.h"

namespace tessera {

namespace {

constexpr uint16_t kHeadSize = 16;
constexpr uint16_t kListHeadSize = 10;

// Writes a used-block tag and size.
void usedTag(Machine& m, uint16_t at, uint16_t size) {
  m.mem[at] = '+';
  m.setWord(static_cast<uint16_t>(at + 1), size);
}

// The permanent head block: empty object list and empty block-cache list.
void writeHeadBlock(Machine& m, uint16_t h) {
  usedTag(m, h, 13);
  m.setWord(static_cast<uint16_t>(h + 3), static_cast<uint16_t>(h + 3));
  m.setWord(static_cast<uint16_t>(h + 5), static_cast<uint16_t>(h + 3));
  m.mem[h + 7] = 'G';
  m.mem[h + 8] = 0xFF;
  m.mem[h + 9] = 0xFF;
  m.mem[h + 10] = 0xFF;
  m.mem[h + 11] = 0;
  m.setWord(static_cast<uint16_t>(h + 12), static_cast<uint16_t>(h + 8));
  m.setWord(static_cast<uint16_t>(h + 14), static_cast<uint16_t>(h + 8));
}

// The routine area: header without a name, empty routine list, empty text.
void writeRoutineArea(Machine& m, uint16_t a, uint16_t r) {
  usedTag(m, a, static_cast<uint16_t>(r + 23));
  uint16_t header = static_cast<uint16_t>(a + 3);
  for (int i = 0; i < 9; ++i) m.mem[header + i] = 0;
  m.setWord(static_cast<uint16_t>(header + 9), 1);  // an empty routine has size 1
  m.setWord(static_cast<uint16_t>(a + 14), header);
  m.setWord(static_cast<uint16_t>(a + 16), header);
  m.mem[a + 18] = 0;
  m.mem[a + 19 + r] = '+';
}

// A dummy list head of size 0 whose links both point to `target`.
void writeListHead(Machine& m, uint16_t at, uint16_t target) {
  usedTag(m, at, 0);
  m.setWord(static_cast<uint16_t>(at + 3), target);
  m.setWord(static_cast<uint16_t>(at + 5), target);
  m.setWord(static_cast<uint16_t>(at + 7), 0);
  m.mem[at + 9] = '+';
}

}  // namespace

bool poolInit(Machine& m) {
  uint32_t r = m.routineSize;
  uint32_t area = kRoutineArea;
  uint32_t freeHead = area + r + 20;
  uint32_t symHead = freeHead + kListHeadSize;
  uint32_t block = symHead + kListHeadSize;
  uint32_t top = m.top;
  if (top > kPartitionTop || top < block + 2 || top - 1 - block < kMinFreeBlock) return false;

  writeHeadBlock(m, kHeadBlock);
  writeRoutineArea(m, kRoutineArea, static_cast<uint16_t>(r));
  writeListHead(m, static_cast<uint16_t>(freeHead), static_cast<uint16_t>(block));
  writeListHead(m, static_cast<uint16_t>(symHead), static_cast<uint16_t>(symHead));
  m.mem[block] = '-';
  m.setWord(static_cast<uint16_t>(block + 1), static_cast<uint16_t>(top - 1 - block));
  m.setWord(static_cast<uint16_t>(block + 3), static_cast<uint16_t>(freeHead));
  m.setWord(static_cast<uint16_t>(block + 5), static_cast<uint16_t>(freeHead));
  m.mem[top - 1] = '+';

  m.objectHead = static_cast<uint16_t>(kHeadBlock + 3);
  m.cacheHead = static_cast<uint16_t>(kHeadBlock + 8);
  ++m.gf.listChanges;
  m.routineBuf = static_cast<uint16_t>(area + 18);
  m.routineEndTag = static_cast<uint16_t>(area + 19 + r);
  m.freeHead = m.freeRover = static_cast<uint16_t>(freeHead);
  m.symFreeHead = m.symRover = static_cast<uint16_t>(symHead);
  m.rt.home = m.rt.current = static_cast<uint16_t>(area + 3);
  m.rt.textStart = m.rt.textEnd = m.rt.editPtr = m.rt.homeTextEnd = m.routineBuf;
  m.rt.pinned = 0;
  ++m.rt.textGen;
  m.sym.indexStart = m.routineEndTag;
  m.sym.count = 0;
  ++m.sym.shape;
  ++m.sym.gen;
  m.nakedLen = 0;
  return true;
}

}  // namespace tessera
