// The block cache and the block map: when blocks are read and written,
// allocation order, eviction from a small pool, $ZCOUNT, and the errors of
// the global file (37, 39, 50).
#include <random>
#include <string>

#include "globals/block_map.h"
#include "globals/directory.h"
#include "globals/pager.h"
#include "variables/pool.h"
#include "globals_fixture.h"

namespace gtest_globals {
namespace {

namespace gl = tessera::globals;

using CacheTest = GlobalsTest;

TEST_F(CacheTest, NothingIsWrittenBeforeTheFileIsClosed) {
  makeFile(200);
  host->faults = {};
  ASSERT_EQ(run("SET ^G(1)=1,^G(2)=2 FOR I=1:1:100 SET ^G(3)=I"), -1);
  EXPECT_EQ(eval("^G(3)_$ZC"), "100198");
  EXPECT_EQ(host->faults.reads, 1);  // block 0, once
  EXPECT_EQ(host->faults.writes, 0);
  EXPECT_EQ(fileBytes().size(), 768u);
  ASSERT_EQ(closeFile(), -1);
  EXPECT_EQ(host->faults.writes, 3);  // data block, directory block, block 0
  EXPECT_EQ(fileBytes().size(), 3u * 768);
  EXPECT_FALSE(m->gf.open);
  // A second machine sees the data.
  layOut(8192);
  attach();
  EXPECT_EQ(eval("^G(1)+^G(2)+^G(3)"), "103");
}

TEST_F(CacheTest, BlocksAreAllocatedLowestFirst) {
  makeFile(50);
  gl::openGlobals(*m);
  EXPECT_EQ(gl::allocBlock(*m), 1);
  EXPECT_EQ(gl::allocBlock(*m), 2);
  EXPECT_EQ(gl::allocBlock(*m), 3);
  gl::freeBlock(*m, 2);
  EXPECT_EQ(gl::allocBlock(*m), 2);
  EXPECT_EQ(gl::allocBlock(*m), 4);
  EXPECT_EQ(m->gf.freeCount, 46);
  // Freeing a block twice, block 0 or a block outside the file is refused.
  gl::freeBlock(*m, 3);
  for (uint16_t b : {3, 0, 10923})
    EXPECT_THROW(gl::freeBlock(*m, b), tessera::MError) << b;
  EXPECT_EQ(m->gf.freeCount, 47);
}

TEST_F(CacheTest, AFreedDirtyBlockIsNotWritten) {
  makeFile(50);
  gl::openGlobals(*m);
  uint16_t b = gl::allocBlock(*m);
  uint16_t h = gl::newBlockBuffer(*m, b);
  std::memset(m->mem + h, 0xAB, 768);
  gl::markDirty(*m, h);
  gl::freeBlock(*m, b);
  host->faults = {};
  ASSERT_EQ(closeFile(), -1);
  EXPECT_EQ(host->faults.writes, 1);  // block 0 only
  EXPECT_EQ(fileBytes().size(), 768u);
}

// What was found out about a changed buffer's bytes (checked, entries in
// order) goes with them when the pool evicts the buffer, so that reading
// the block again does not check it again; a buffer changed without being
// checked leaves nothing known.
TEST_F(CacheTest, AnEvictedChangedBufferLeavesWhatWasKnownOfItsBytes) {
  namespace gl = tessera::globals;
  makeFile(50);
  ASSERT_EQ(run("SET ^G(1)=1,^G(2)=2,^G(3)=3 IF $D(^G(2))"), -1);
  gl::openGlobals(*m);
  uint16_t root = 0;
  {
    gl::Global g;
    g.nameLen = 1;
    g.name[0] = 'G';
    ASSERT_TRUE(gl::findGlobal(*m, g));
    root = g.root;
  }
  uint16_t h = gl::cachedBytes(*m, root);
  ASSERT_NE(h, 0);
  uint8_t state = gl::bufferState(*m, h);
  ASSERT_TRUE(state & gl::kStateDirty);
  ASSERT_TRUE(state & gl::kStateChecked);
  tessera::poolFreeObject(*m, static_cast<uint16_t>(h - gl::kBufBytes));
  EXPECT_EQ(gl::cachedBytes(*m, root), 0);
  uint8_t tmp[768];
  EXPECT_EQ(gl::pagerRead(*m, root, tmp), gl::knownOf(state));
  // Changed after its check was forgotten: nothing is known.
  h = gl::getBlock(*m, root);
  gl::markDirty(*m, h);
  tessera::poolFreeObject(*m, static_cast<uint16_t>(h - gl::kBufBytes));
  EXPECT_EQ(gl::pagerRead(*m, root, tmp), 0);
  EXPECT_EQ(eval("^G(1)+^G(2)+^G(3)"), "6");
}

TEST_F(CacheTest, ZCountFollowsTheFreeBlocks) {
  makeFile(398);
  EXPECT_EQ(eval("$ZC"), "398");
  ASSERT_EQ(run("SET ^A=1"), -1);
  EXPECT_EQ(eval("$ZCOUNT"), "396");
  ASSERT_EQ(run("FOR I=1:1:25 SET ^A(I)=$J(I,20)"), -1);
  EXPECT_EQ(eval("$ZC"), "396");
  ASSERT_EQ(run("SET ^A(26)=$J(26,20)"), -1);  // the split takes a block, the new root another
  EXPECT_EQ(eval("$ZC"), "394");
}

TEST_F(CacheTest, ASmallPoolEvictsAndWritesBackButLosesNothing) {
  // The largest routine area leaves a pool of two buffers: every split and
  // every kill works with blocks that keep being evicted.
  uint16_t maxArea = static_cast<uint16_t>(tessera::kPartitionTop - 1 - tessera::kMinFreeBlock - 40 - tessera::kRoutineArea);
  for (uint16_t area : {static_cast<uint16_t>(40000), maxArea}) {
    SCOPED_TRACE(area);
    host = std::make_unique<tessera::TestHost>();
    layOut(area);
    attach();
    makeFile(1000);
    std::mt19937 rng(7);
    std::map<int, int> model;
    for (int step = 0; step < 1500; step++) {
      int k = std::uniform_int_distribution<int>(0, 700)(rng);
      if (step % 4 == 3) {
        ASSERT_EQ(run("KILL ^E(" + std::to_string(k) + ")"), -1);
        model.erase(k);
      } else {
        ASSERT_EQ(run("SET ^E(" + std::to_string(k) + ")=" + std::to_string(step) + "_\"" + std::string(30, 'x') + "\""), -1);
        model[k] = step;
      }
    }
    EXPECT_GT(host->faults.writes, 0);  // evictions wrote dirty blocks
    EXPECT_EQ(liveFaults(), "");
    ASSERT_EQ(closeFile(), -1);
    layOut(8192);
    attach();
    for (const auto& [k, v] : model) ASSERT_EQ(eval("+^E(" + std::to_string(k) + ")"), std::to_string(v)) << k;
    EXPECT_EQ(eval("$L(^E(" + std::to_string(model.begin()->first) + "))"), std::to_string(std::to_string(model.begin()->second).size() + 30));
    BytesSource src(fileBytes());
    EXPECT_TRUE(tessera::globals::checkGlobalFile(src).faults.empty());
  }
}

TEST_F(CacheTest, APoolFullOfLocalsRefusesABuffer) {
  uint16_t maxArea = static_cast<uint16_t>(tessera::kPartitionTop - 1 - tessera::kMinFreeBlock - 40 - tessera::kRoutineArea);
  layOut(static_cast<uint16_t>(maxArea - 2000));
  attach();
  makeFile(100);
  int err = -1;
  for (int i = 0; i < 2000 && err < 0; i++) err = run("SET L" + std::to_string(i) + "=$J(1,40)");
  ASSERT_EQ(err, 31);
  EXPECT_EQ(run("SET ^G=1"), 31);
  EXPECT_FALSE(m->gf.open);
  ASSERT_EQ(run("KILL"), -1);
  EXPECT_EQ(run("SET ^G=1"), -1);
  EXPECT_EQ(eval("^G"), "1");
}

TEST_F(CacheTest, FileErrors) {
  // No GLOBALS.DAT: every global access is error 37, locals still work.
  for (const char* line : {"SET ^G=1", "KILL ^G", "WRITE ^G", "WRITE $D(^G)", "WRITE $O(^G(1))", "WRITE $ZC"})
    EXPECT_EQ(run(line), 37) << line;
  EXPECT_EQ(run("SET A=1"), -1);

  // A failing read is error 39 and leaves no buffer behind.
  makeFile(100);
  ASSERT_EQ(run("FOR I=1:1:200 SET ^G(I)=$J(I,30)"), -1);
  ASSERT_EQ(closeFile(), -1);
  host->faults = {};
  host->faults.failReadAt = 2;
  EXPECT_EQ(run("WRITE ^G(5)"), 39);
  EXPECT_EQ(eval("^G(5)"), "                             5");

  // A failing write at close: error 39; the file stays open with the
  // block still cached, and the next close writes it.
  ASSERT_EQ(run("SET ^G(1)=0"), -1);
  host->faults = {};
  host->faults.failWriteAt = 1;
  EXPECT_EQ(closeFile(), 39);
  EXPECT_TRUE(m->gf.open);
  EXPECT_EQ(closeFile(), -1);
  EXPECT_FALSE(m->gf.open);
  EXPECT_EQ(eval("^G(1)"), "0");
}

TEST_F(CacheTest, StoresBelowSevenFreeBlocksRaiseError50AfterStoring) {
  makeFile(9);
  ASSERT_EQ(run("FOR I=1:1:25 SET ^G(I)=$J(I,20)"), -1);  // 2 blocks used
  EXPECT_EQ(eval("$ZC"), "7");
  EXPECT_EQ(run("SET ^G(26)=$J(26,20),^G(27)=27"), 50);  // the split left 5
  EXPECT_EQ(eval("$ZC_\",\"_+^G(26)_\",\"_$D(^G(27))"), "5,0,0");
  EXPECT_EQ(eval("$L(^G(26))"), "20");
  EXPECT_EQ(run("SET ^G(27)=27"), 50);  // stored again, error again
  EXPECT_EQ(eval("^G(27)"), "27");
  EXPECT_EQ(liveFaults(), "");
  ASSERT_EQ(run("KILL ^G"), -1);
  EXPECT_EQ(eval("$ZC"), "9");
  EXPECT_EQ(run("SET ^G(1)=1"), -1);
}

TEST_F(CacheTest, RunningOutOfBlocksIsError50NotACrash) {
  makeFile(3);
  for (int i = 1; i <= 200; i++) {
    int err = run("SET ^G(" + std::to_string(i) + ")=$J(" + std::to_string(i) + ",40)");
    ASSERT_EQ(err, 50) << i;
  }
  // A store that could need more blocks than are free is refused before it
  // changes anything, so the last block stays free and the tree stays sound.
  EXPECT_EQ(eval("$ZC"), "1");
  EXPECT_EQ(liveFaults(), "");
  EXPECT_EQ(run("KILL ^G"), -1);
  EXPECT_EQ(eval("$ZC"), "3");
}

}  // namespace
}  // namespace gtest_globals
