// The storage pool: the layout of the dynamic part of the partition, the
// boundary-tag allocator and the least-recently-used object layer.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "variables/symbols.h"
#include "variables_fixture.h"

namespace {

using namespace tessera;

// Blocks share one shape here: a tag byte, '+' for used or '-' for free, a 16-bit size at offset
// 1, and a closing tag in the last byte. A free block also holds its next and back links at
// offsets 3 and 5 and repeats its size just before the closing tag.
class Pool : public vtest::VariablesTest {
 protected:
  uint16_t word(uint32_t at) { return m->word(static_cast<uint16_t>(at)); }
  // The two list heads take ten bytes each, the symbol one second, so the walkable blocks begin
  // ten bytes past it.
  uint16_t firstBlock() { return static_cast<uint16_t>(m->symFreeHead + 10); }

  // Walks every block from the first one after the list heads to the top
  // sentinel and checks the tags, the sizes and that the free list holds
  // exactly the free blocks met.  Returns the number of free blocks.
  int checkPool() {
    int freeSeen = 0;
    // Kept in 32 bits so that a damaged size near the top carries the walk past the end instead of
    // wrapping round to low memory.
    uint32_t b = firstBlock();
    while (b < m->top - 1u) {
      uint16_t size = word(b + 1);
      EXPECT_GE(size, kMinBlock) << "block at " << b;
      // A size of zero would keep the walk on the same block forever, so it gives up here with -1.
      if (size < kMinBlock) return -1;
      if (m->mem[b] == '-') {
        ++freeSeen;
        // The topmost free block may lack its closing tag and size copy, since above it lies just
        // the sentinel. They are checked there if the tag is present, and below the top in every
        // case.
        if (b + size < m->top - 1u || m->mem[b + size - 1] == '-') {
          EXPECT_EQ(m->mem[b + size - 1], '-') << "free block at " << b;
          EXPECT_EQ(word(b + size - 3), size) << "free block at " << b;
        }
      } else {
        EXPECT_EQ(m->mem[b], '+') << "block at " << b;
        EXPECT_EQ(m->mem[b + size - 1], '+') << "block at " << b;
      }
      b += size;
    }
    // Sizes must add up exactly to the sentinel; one wrong size would make the walk step over it.
    EXPECT_EQ(b, m->top - 1u);
    EXPECT_EQ(m->mem[m->top - 1], '+');
    int listed = 0;
    // The list is a ring through its head. The bound on the count ends the loop even if damaged
    // links form a cycle that misses the head.
    for (uint16_t f = word(m->freeHead + 3); f != m->freeHead && listed <= freeSeen; f = word(f + 3)) {
      EXPECT_EQ(m->mem[f], '-');
      EXPECT_EQ(word(word(f + 3) + 5), f) << "broken back link";
      ++listed;
    }
    EXPECT_EQ(listed, freeSeen);
    return freeSeen;
  }

  // Worked out from the layout, not from the present free list, so it stays the same while blocks
  // are taken and serves as the total to return to.
  uint32_t initialFree() { return m->top - 1u - firstBlock(); }
};

TEST_F(Pool, LayoutAfterStartUp) {
  const uint16_t h = kHeadBlock;
  EXPECT_EQ(m->mem[h], '+');
  EXPECT_EQ(word(h + 1), 13);
  // An empty ring points at itself. Links name the link field at offset 3, not the start of the
  // block.
  EXPECT_EQ(word(h + 3), h + 3);
  EXPECT_EQ(word(h + 5), h + 3);
  EXPECT_EQ(m->mem[h + 7], 'G');
  EXPECT_EQ(m->mem[h + 8], 0xFF);
  EXPECT_EQ(m->mem[h + 9], 0xFF);
  EXPECT_EQ(m->mem[h + 10], 0xFF);
  EXPECT_EQ(m->mem[h + 11], 0);
  EXPECT_EQ(word(h + 12), h + 8);
  EXPECT_EQ(word(h + 14), h + 8);

  const uint16_t a = kRoutineArea;
  EXPECT_EQ(a, h + 16);
  EXPECT_EQ(m->mem[a], '+');
  EXPECT_EQ(word(a + 1), 8192 + 23);
  EXPECT_EQ(m->mem[a + 3], 0) << "no routine name";
  EXPECT_EQ(word(a + 14), a + 3);
  EXPECT_EQ(word(a + 16), a + 3);
  EXPECT_EQ(m->mem[a + 18], 0) << "empty routine";
  EXPECT_EQ(m->mem[a + 8192 + 19], '+');

  const uint16_t f = a + 8192 + 20;
  const uint16_t s = f + 10;
  const uint16_t b = s + 10;
  const uint8_t freeHead[] = {'+', 0, 0, uint8_t(b), uint8_t(b >> 8), uint8_t(b), uint8_t(b >> 8), 0, 0, '+'};
  // The symbol list starts empty, linked to itself, while the main list holds the one free block.
  // The closing '+' lies right below that block and marks its lower neighbour as used.
  const uint8_t symHead[] = {'+', 0, 0, uint8_t(s), uint8_t(s >> 8), uint8_t(s), uint8_t(s >> 8), 0, 0, '+'};
  EXPECT_EQ(0, std::memcmp(m->mem + f, freeHead, 10));
  EXPECT_EQ(0, std::memcmp(m->mem + s, symHead, 10));
  EXPECT_EQ(m->mem[b], '-');
  EXPECT_EQ(word(b + 1), kPartitionTop - 1 - b);
  EXPECT_EQ(word(b + 3), f);
  EXPECT_EQ(word(b + 5), f);
  EXPECT_EQ(m->mem[kPartitionTop - 1], '+');

  EXPECT_EQ(m->objectHead, h + 3);
  EXPECT_EQ(m->cacheHead, h + 8);
  EXPECT_EQ(m->routineBuf, a + 18);
  EXPECT_EQ(m->routineEndTag, a + 8192 + 19);
  EXPECT_EQ(m->freeHead, f);
  EXPECT_EQ(m->freeRover, f);
  EXPECT_EQ(m->symFreeHead, s);
  EXPECT_EQ(m->symRover, s);
  EXPECT_EQ(m->rt.home, a + 3);
  EXPECT_EQ(m->rt.current, a + 3);
  EXPECT_EQ(m->rt.textStart, m->routineBuf);
  EXPECT_EQ(m->rt.textEnd, m->routineBuf);
  EXPECT_EQ(m->rt.editPtr, m->routineBuf);
  EXPECT_EQ(m->rt.homeTextEnd, m->routineBuf);
  EXPECT_EQ(m->sym.indexStart, m->routineEndTag);
  EXPECT_EQ(m->sym.count, 0);
  EXPECT_EQ(storageFree(*m), 8193);
  EXPECT_EQ(checkPool(), 1);
}

TEST_F(Pool, SmallerMemoryShrinksOnlyThePool) {
  layOut(8192, 40000);
  EXPECT_EQ(m->routineEndTag, kRoutineArea + 8192 + 19);
  EXPECT_EQ(storageFree(*m), 8193);
  EXPECT_EQ(m->mem[39999], '+');
  EXPECT_EQ(poolFreeBytes(*m), 40000 - 1u - firstBlock());
  layOut(100);
  EXPECT_EQ(storageFree(*m), 101);
  EXPECT_EQ(checkPool(), 1);
}

TEST_F(Pool, TooLittleMemoryWritesNothing) {
  auto small = std::make_unique<Machine>();
  small->routineSize = 8192;
  uint16_t block = kRoutineArea + 8192 + 40;
  // The free block must keep at least 1570 bytes.
  small->top = static_cast<uint16_t>(block + 1 + 1569);
  // A marker other than the '+' that a successful layout puts here, so a write by the refused call
  // would show.
  small->mem[kHeadBlock] = 0x55;
  EXPECT_FALSE(poolInit(*small));
  EXPECT_EQ(small->mem[kHeadBlock], 0x55);
  small->top = static_cast<uint16_t>(block + 1 + 1570);
  EXPECT_TRUE(poolInit(*small));
  // The first block would start beyond 65040 and still need 1571 bytes with the sentinel, which
  // passes 65535. The size check must not wrap at 16 bits.
  small->routineSize = 65000;
  small->top = kPartitionTop;
  EXPECT_FALSE(poolInit(*small));
}

TEST_F(Pool, AllocationSplitsFromTheTopAndHonoursTheThreshold) {
  uint32_t total = initialFree();
  uint16_t b = poolAllocBlock(*m, m->freeHead, &m->freeRover, 100, kMainSplit);
  EXPECT_EQ(b, kPartitionTop - 1 - 100) << "the used part is the top of the free block";
  EXPECT_EQ(m->mem[b], '+');
  EXPECT_EQ(word(b + 1), 100);
  EXPECT_EQ(m->mem[b + 99], '+');
  EXPECT_EQ(poolFreeBytes(*m), total - 100);
  EXPECT_EQ(poolAllocBlock(*m, m->freeHead, &m->freeRover, 3, kMainSplit), b - 10) << "raised to 10 bytes";

  // A request that would leave less than the threshold takes the whole block.
  uint32_t left = poolFreeBytes(*m);
  // This would leave 49 bytes, so the size tag records all of the block, 49 more than asked for,
  // and freeing it can give everything back.
  uint16_t all = poolAllocBlock(*m, m->freeHead, &m->freeRover, static_cast<uint16_t>(left - 49), kMainSplit);
  EXPECT_EQ(all, firstBlock());
  EXPECT_EQ(word(all + 1), left);
  EXPECT_EQ(poolFreeBytes(*m), 0u);
  EXPECT_EQ(poolAllocBlock(*m, m->freeHead, &m->freeRover, 10, kMainSplit), 0) << "nothing left";
  checkPool();
}

TEST_F(Pool, FreeingCoalescesWithBothNeighbours) {
  uint32_t total = initialFree();
  uint16_t a = poolAllocBlock(*m, m->freeHead, &m->freeRover, 200, kMainSplit);
  uint16_t b = poolAllocBlock(*m, m->freeHead, &m->freeRover, 300, kMainSplit);
  uint16_t c = poolAllocBlock(*m, m->freeHead, &m->freeRover, 400, kMainSplit);
  // Each split comes off the top of the free block, so later blocks lie lower: c, b, a upwards.
  // The merges below depend on this adjacency.
  ASSERT_EQ(b + 300, a);
  ASSERT_EQ(c + 400, b);
  EXPECT_EQ(poolFreeBlock(*m, a, m->freeHead, &m->freeRover), a);
  EXPECT_EQ(checkPool(), 2);
  EXPECT_EQ(poolFreeBlock(*m, c, m->freeHead, &m->freeRover), firstBlock()) << "merged with the block below";
  EXPECT_EQ(checkPool(), 2);
  EXPECT_EQ(poolFreeBlock(*m, b, m->freeHead, &m->freeRover), firstBlock()) << "merged on both sides";
  EXPECT_EQ(checkPool(), 1);
  EXPECT_EQ(poolFreeBytes(*m), total);
  EXPECT_EQ(word(firstBlock() + 1), total);
}

TEST_F(Pool, RandomAllocationsKeepThePoolSound) {
  // The fixed seed repeats the same sequence on every run.
  std::mt19937 rng(7);
  std::vector<uint16_t> used;
  uint32_t total = initialFree();
  for (int step = 0; step < 4000; ++step) {
    if (used.empty() || rng() % 3 != 0) {
      uint16_t want = static_cast<uint16_t>(1 + rng() % 900);
      uint16_t b = poolAllocBlock(*m, m->freeHead, &m->freeRover, want, kMainSplit);
      // Allocations outnumber frees about two to one, so the pool can fill up; a result of 0 is a
      // legal refusal and is not recorded.
      if (b) {
        ASSERT_GE(word(b + 1), want);
        ASSERT_GE(b, firstBlock());
        ASSERT_LE(b + word(b + 1), kPartitionTop - 1);
        used.push_back(b);
      }
    } else {
      size_t i = rng() % used.size();
      poolFreeBlock(*m, used[i], m->freeHead, &m->freeRover);
      used[i] = used.back();
      used.pop_back();
    }
    if (step % 200 == 0) {
      ASSERT_GE(checkPool(), 0);
    }
  }
  for (uint16_t b : used) poolFreeBlock(*m, b, m->freeHead, &m->freeRover);
  // Once everything is freed, whatever the order, the neighbours must have merged back into a
  // single block.
  EXPECT_EQ(checkPool(), 1);
  EXPECT_EQ(poolFreeBytes(*m), total);
}

TEST_F(Pool, ObjectsAreKeptMostRecentlyUsedFirst) {
  uint16_t x = poolAllocObject(*m, 100, 'T');
  uint16_t y = poolAllocObject(*m, 100, 'T');
  uint16_t z = poolAllocObject(*m, 100, 'T');
  ASSERT_TRUE(x && y && z);
  EXPECT_EQ(poolObjectKind(*m, x), 'T');
  EXPECT_EQ(poolObjectSize(*m, x), 100);
  // Eight bytes precede the data: tag, size, two links and the kind. With the closing tag, 100
  // data bytes make 109.
  EXPECT_EQ(word(x - 8 + 1), 109) << "block size = data + 9";
  auto order = [&] {
    std::vector<uint16_t> v;
    // The data starts five bytes after the link field: four bytes of links, then the kind.
    for (uint16_t l = word(m->objectHead); l != m->objectHead; l = word(l)) v.push_back(static_cast<uint16_t>(l + 5));
    return v;
  };
  EXPECT_EQ(order(), (std::vector<uint16_t>{z, y, x}));
  poolTouchObject(*m, x);
  EXPECT_EQ(order(), (std::vector<uint16_t>{x, z, y}));
  poolFreeObject(*m, z);
  EXPECT_EQ(order(), (std::vector<uint16_t>{x, y}));
  poolFreeObject(*m, x);
  poolFreeObject(*m, y);
  EXPECT_TRUE(order().empty());
  EXPECT_EQ(poolFreeBytes(*m), initialFree());
}

TEST_F(Pool, EvictionTakesTheLeastRecentlyUsedButSparesChunksAndThePinnedRoutine) {
  // Fill the pool with objects of 5000 data bytes.
  std::vector<uint16_t> objs;
  for (;;) {
    // Each object needs 5000 + 9 bytes. Stopping before the pool runs short means that no object
    // is evicted while filling.
    if (poolFreeBytes(*m) < 5009) break;
    objs.push_back(poolAllocObject(*m, 5000, 'T'));
  }
  ASSERT_GE(objs.size(), 6u);
  // The oldest is a symbol chunk's kind, the next is pinned: both are spared.
  m->mem[objs[0] - 1] = 'S';
  m->rt.pinned = objs[1];
  poolTouchObject(*m, objs[3]);  // objs[2] is now the least recently used
  // Counted after the first object's kind was changed, so that one is not included.
  int before = objects('T');
  uint16_t fresh = poolAllocObject(*m, 5000, 'T');
  ASSERT_NE(fresh, 0);
  EXPECT_EQ(objects('T'), before) << "one evicted, one added";
  EXPECT_EQ(objects('S'), 1);
  EXPECT_EQ(poolObjectKind(*m, objs[1]), 'T');
  // Both neighbours, objs[1] above and objs[3] below, are still in use, so the freed 5009 bytes
  // merge with nothing and fit the request exactly.
  EXPECT_EQ(fresh, objs[2]) << "the evicted object's block is reused";
  EXPECT_EQ(m->rt.pinned, objs[1]);
  // More than the pool can give: everything evictable goes, then failure.
  EXPECT_EQ(poolAllocObject(*m, 60000, 'T'), 0);
  EXPECT_EQ(objects('T'), 1) << "only the pinned routine's object is left";
  EXPECT_EQ(objects('S'), 1);
  checkPool();
}

}  // namespace
