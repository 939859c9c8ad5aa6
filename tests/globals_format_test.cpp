// The bytes of the global file: empty files, the blocks written by a few
// stores, the directory chain, map block 1, and the return to the empty
// state when the last node goes.
#include <string>
#include <vector>

#include "globals_fixture.h"

namespace gtest_globals {
namespace {

using tessera::globals::emptyGlobalFile;

std::string hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    if (i) s += ' ';
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

bool bitFree(const std::vector<uint8_t>& img, uint32_t b) {
  uint32_t i = (b + 56) / 8;
  return i < img.size() && (img[i] & (0x80 >> (b % 8)));
}

TEST(GlobalFileImage, EmptyFilesMapExactlyTheFreeBlocks) {
  struct Case {
    uint16_t n;
    size_t bytes;
    uint32_t first;  // first free block
  } cases[] = {{0, 768, 1}, {200, 768, 1}, {6087, 768, 1}, {6088, 1536, 2}, {7000, 1536, 2}, {10921, 1536, 2}};
  for (const Case& c : cases) {
    std::vector<uint8_t> img;
    ASSERT_TRUE(emptyGlobalFile(c.n, img)) << c.n;
    EXPECT_EQ(img.size(), c.bytes) << c.n;
    EXPECT_EQ(hex(img.data(), 7), "FF FF FF 00 00 " + hex(reinterpret_cast<uint8_t*>(&img[5]), 2)) << c.n;
    EXPECT_EQ(img[5] | (img[6] << 8), c.n);
    for (uint32_t b = 0; b < 12232; b++) {
      bool want = b >= c.first && b < c.first + c.n;
      ASSERT_EQ(bitFree(img, b), want) << "N=" << c.n << " block " << b;
    }
    BytesSource src(std::string(img.begin(), img.end()));
    auto rep = tessera::globals::checkGlobalFile(src);
    EXPECT_TRUE(rep.faults.empty()) << c.n << ": " << (rep.faults.empty() ? "" : rep.faults[0]);
    EXPECT_EQ(rep.mapFree, c.n);
  }
  std::vector<uint8_t> img;
  EXPECT_FALSE(emptyGlobalFile(10922, img));
}

TEST_F(GlobalsTest, FourNodesInAnEmptyFileGiveTheseThreeBlocks) {
  makeFile(200);
  ASSERT_EQ(run("SET ^G(1)=\"one\",^G(2)=2,^(3)=\"three\",^G=\"top\""), -1);
  ASSERT_EQ(closeFile(), -1);
  EXPECT_EQ(fileBytes().size(), 3u * 768);

  Bytes b0 = diskBlock(0);
  EXPECT_EQ(hex(b0.data(), 7), "00 01 00 00 00 C6 00");  // directory in block 1, 198 free
  EXPECT_EQ(b0[7], 0x1F);                               // blocks 0, 1, 2 in use
  for (int i = 8; i < 32; i++) ASSERT_EQ(b0[i], 0xFF) << i;  // 8..199
  EXPECT_EQ(b0[32], 0x80);                              // 200 is the last free block

  Bytes b1 = diskBlock(1);
  EXPECT_EQ(b1[0], 1);
  EXPECT_EQ(b1[1], 1);
  EXPECT_EQ(b1[2], 'G');
  EXPECT_EQ(hex(b1.data() + 10, 4), "00 02 00 00");  // root block 2, then the end byte
  EXPECT_EQ(hex(b1.data() + 765, 3), "FF FF FF");

  Bytes b2 = diskBlock(2);
  EXPECT_EQ(hex(b2.data(), 4), "BF 02 01 47");        // 703 free, name G
  EXPECT_EQ(hex(b2.data() + 11, 9), "04 13 00 02 01 01 FF FF FF");
  EXPECT_EQ(hex(b2.data() + 20, 44),
            "08 00 00 03 03 74 6F 70 "                 // ^G="top"
            "0B 00 01 02 11 31 03 03 6F 6E 65 "        // ^G(1)="one"
            "0A 00 01 02 11 32 01 02 32 00 "           // ^G(2)=2 (numeric text)
            "0D 00 01 02 11 33 03 05 74 68 72 65 65 "  // ^G(3)="three"
            "00 00");
  EXPECT_EQ(hex(b2.data() + 765, 3), "FF FF FF");
}

TEST_F(GlobalsTest, EveryKindOfValueSurvivesTheFile) {
  makeFile(50);
  ASSERT_EQ(run("SET ^V(1)=\"text\",^V(2)=-1.5,^V(3)=2*3,^V(4)=1/3,^V(5)=$J(1,0,253),^V(6)=\"\",^V(7)=$J(\"\",255)"), -1);
  std::string before = eval("^V(1)_^V(2)_^V(3)_^V(4)_^V(6)_$L(^V(5))_$E(^V(5),1,3)_$L(^V(7))");
  EXPECT_EQ(before, "text-1.56.333333333255" "1.0255");
  ASSERT_EQ(closeFile(), -1);
  BytesSource src(fileBytes());
  EXPECT_TRUE(tessera::globals::checkGlobalFile(src).faults.empty());
  layOut(8192);
  attach();
  EXPECT_EQ(eval("^V(1)_^V(2)_^V(3)_^V(4)_^V(6)_$L(^V(5))_$E(^V(5),1,3)_$L(^V(7))"), before);
  EXPECT_EQ(eval("^V(3)+^V(2)_\",\"_(^V(5)+1)"), "4.5,2");
}

TEST_F(GlobalsTest, SixtyFourthGlobalStartsASecondDirectoryBlock) {
  makeFile(300);
  for (int i = 1; i <= 63; i++) ASSERT_EQ(run("SET ^G" + std::to_string(i) + "=" + std::to_string(i)), -1);
  Bytes d1 = liveBlock(1);
  EXPECT_EQ(d1[0], 63);
  EXPECT_EQ(d1[1 + 63 * 12], 0);
  EXPECT_EQ(hex(d1.data() + 765, 3), "FF FF FF");
  ASSERT_EQ(run("SET ^G64=64"), -1);
  d1 = liveBlock(1);
  EXPECT_EQ(hex(d1.data() + 765, 3), "00 41 00");  // block 65, allocated before the data block
  Bytes d2 = liveBlock(65);
  EXPECT_EQ(d2[0], 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d2.data() + 2), 3), "G64");
  EXPECT_EQ(hex(d2.data() + 10, 3), "00 42 00");
  EXPECT_EQ(eval("^G64+^G1+^G63"), "128");
  EXPECT_EQ(liveFaults(), "");
  // Names are listed in the stored order of the directory.
  std::string names;
  tessera::globalsForEachName(
      *m, [](Machine&, const uint8_t* n, uint8_t len, void* ctx) {
        static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(n), len).append(" ");
      },
      &names);
  std::string want;
  for (int i = 1; i <= 64; i++) want += "G" + std::to_string(i) + " ";
  EXPECT_EQ(names, want);
  // Removing every global of the first block frees it and relinks block 0.
  for (int i = 1; i <= 63; i++) ASSERT_EQ(run("KILL ^G" + std::to_string(i)), -1);
  EXPECT_EQ(liveFaults(), "");
  EXPECT_EQ(hex(liveBlock(0).data(), 3), "00 41 00");
  EXPECT_EQ(eval("^G64"), "64");
}

TEST_F(GlobalsTest, KillingTheLastNodeRestoresTheEmptyFile) {
  makeFile(400);
  Bytes fresh = diskBlock(0);
  ASSERT_EQ(run("FOR I=1:1:300 SET ^A(I)=\"value \"_I,^B(I#7,I)=I"), -1);
  EXPECT_EQ(eval("^A(300)_^B(6,300)"), "value 300300");
  EXPECT_LT(freeCount(), 390);
  EXPECT_EQ(liveFaults(), "");
  ASSERT_EQ(run("FOR I=300:-1:1 KILL ^A(I)"), -1);
  EXPECT_EQ(liveFaults(), "");
  ASSERT_EQ(run("KILL ^B"), -1);
  ASSERT_EQ(closeFile(), -1);
  Bytes after = diskBlock(0);
  EXPECT_EQ(hex(after.data(), 768), hex(fresh.data(), 768));
}

TEST_F(GlobalsTest, LargeFilesAllocateFromMapBlockOne) {
  // A file of 7000 free blocks whose block 0 has no free bit left: the
  // allocator moves on to map block 1, and freeing puts the bits back there.
  std::vector<uint8_t> img;
  ASSERT_TRUE(emptyGlobalFile(7000, img));
  for (int i = 7; i < 768; i++) img[i] = 0;
  uint16_t left = 7000 - 6086;
  img[5] = left & 0xFF;
  img[6] = left >> 8;
  host->writeFile(2, "GLOBALS.DAT", std::string(img.begin(), img.end()));
  ASSERT_EQ(run("SET ^G(1)=1"), -1);
  EXPECT_EQ(hex(liveBlock(0).data(), 3), "00 C8 17");  // directory in block 6088
  EXPECT_EQ(freeCount(), left - 2);
  EXPECT_EQ(liveFaults(), "");
  ASSERT_EQ(run("KILL ^G"), -1);
  EXPECT_EQ(freeCount(), left);
  ASSERT_EQ(closeFile(), -1);
  std::string f = fileBytes();
  EXPECT_EQ(static_cast<uint8_t>(f[768]), 0xFF);  // blocks 6088..6095 free again
  BytesSource src(f);
  EXPECT_TRUE(tessera::globals::checkGlobalFile(src).faults.empty());
}

}  // namespace
}  // namespace gtest_globals
