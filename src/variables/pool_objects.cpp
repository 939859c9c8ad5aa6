// The object layer of the pool: objects on one least-recently-used list,
// allocated from the main free list and evicted least recently used first.
#include "base/partition.h"
#include "variables/pool.h"

namespace tessera {

namespace {

inline uint16_t off(uint32_t v) { return static_cast<uint16_t>(v); }

// Link field (offset 3) of the object whose data is at `data`.
inline uint16_t linkOf(uint16_t data) { return off(data - 5); }
inline uint16_t dataOf(uint16_t link) { return off(link + 5); }

// Takes an object (by link field) off the object list.
void unlinkObject(Machine& m, uint16_t link) {
  ++m.gf.listChanges;
  uint16_t next = m.word(link);
  uint16_t prev = m.word(off(link + 2));
  m.setWord(off(prev), next);
  m.setWord(off(next + 2), prev);
}

// Puts an object (by link field) at the front of the object list.
void linkObjectFront(Machine& m, uint16_t link) {
  ++m.gf.listChanges;
  uint16_t head = m.objectHead;
  uint16_t first = m.word(head);
  m.setWord(link, first);
  m.setWord(off(link + 2), head);
  m.setWord(off(first + 2), link);
  m.setWord(head, link);
}

// Frees the least recently used object that may be evicted; false when
// there is none.
bool evictOne(Machine& m) {
  uint16_t head = m.objectHead;
  for (uint16_t link = m.word(off(head + 2)); link != head; link = m.word(off(link + 2))) {
    uint8_t kind = m.mem[off(link + 4)];
    if (kind == 'S' || dataOf(link) == m.rt.pinned) continue;
    poolFreeObject(m, dataOf(link));
    return true;
  }
  return false;
}

}  // namespace

uint16_t poolAllocObject(Machine& m, uint16_t dataSize, uint8_t kind) {
  uint32_t want = static_cast<uint32_t>(dataSize) + kObjectOverhead;
  if (want > 0xFFFF) return 0;
  for (;;) {
    uint16_t b = poolAllocBlock(m, m.freeHead, &m.freeRover, static_cast<uint16_t>(want), kMainSplit);
    if (b) {
      uint16_t link = off(b + 3);
      linkObjectFront(m, link);
      m.mem[off(link + 4)] = kind;
      return dataOf(link);
    }
    if (!evictOne(m)) return 0;
  }
}

void poolFreeObject(Machine& m, uint16_t data) {
  uint8_t kind = m.mem[off(data - 1)];
  if (kind == 'G') blockBufferEvicted(m, data);
  if (kind == 'R') routineObjectEvicted(m, data);
  if (m.rt.pinned == data) m.rt.pinned = 0;
  unlinkObject(m, linkOf(data));
  poolFreeBlock(m, off(data - kObjectData), m.freeHead, &m.freeRover);
}

void poolTouchObject(Machine& m, uint16_t data) {
  uint16_t link = linkOf(data);
  if (m.word(m.objectHead) == link) return;
  unlinkObject(m, link);
  linkObjectFront(m, link);
}

uint8_t poolObjectKind(const Machine& m, uint16_t data) { return m.mem[off(data - 1)]; }

uint16_t poolObjectSize(const Machine& m, uint16_t data) {
  return static_cast<uint16_t>(m.word(off(data - kObjectData + 1)) - kObjectOverhead);
}

uint32_t poolFreeBytes(Machine& m) {
  uint32_t sum = 0;
  for (uint16_t b = m.word(off(m.freeHead + 3)); b != m.freeHead; b = m.word(off(b + 3))) {
    sum += m.word(off(b + 1));
  }
  return sum;
}

}  // namespace tessera
