// Damaged global files: truncation, wrong counts and sizes, pointers out of
// the file or to the wrong kind of block, cycles, and random corruption of
// a real file.  Every one must end in an error number, never in a crash, a
// hang or a change to blocks the operation does not own.
#include <functional>
#include <vector>
#include <random>
#include <string>

#include "globals_fixture.h"

namespace gtest_globals {
namespace {

// Reads and writes little-endian words of a file image.
struct Image {
  // The whole file as one string: block n begins at byte n * 768, so block 2 begins at 1536.
  std::string bytes;
  // Gives a reference into bytes, so writing through it changes the image. The index is not
  // checked: block and offset must lie inside the string, and a resize makes earlier references
  // invalid.
  uint8_t& at(uint16_t block, uint16_t off) { return reinterpret_cast<uint8_t&>(bytes[block * 768u + off]); }
  uint16_t word(uint16_t block, uint16_t off) { return static_cast<uint16_t>(at(block, off) | (at(block, off + 1) << 8)); }
  void setWord(uint16_t block, uint16_t off, uint16_t v) {
    at(block, off) = static_cast<uint8_t>(v);
    at(block, off + 1) = static_cast<uint8_t>(v >> 8);
  }
  // A pointer takes three bytes: a zero, then the block number with its low byte first. Target
  // 5000 (hex 1388) is stored as 00 88 13.
  void setPointer(uint16_t block, uint16_t off, uint16_t target) {
    at(block, off) = 0;
    setWord(block, static_cast<uint16_t>(off + 1), target);
  }
};

// Builds one sound file through the interpreter, then lets each test damage a copy of its bytes
// and start again on the result.
class DamageTest : public GlobalsTest {
 protected:
  // A file with ^A over several levels and a small ^B, written and closed.
  // Directory in block 1; ^A's first data block is block 2.
  Image buildFile() {
    makeFile(600);
    // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this
    // function returns an Image.
    EXPECT_EQ(run("FOR I=1:1:400 SET ^A(I)=$J(I,30),^A(I,\"x\")=I"), -1);
    EXPECT_EQ(run("SET ^B(1)=\"b\",^B(2)=\"bb\",^B(3)=1/3,^B(4)=2*3"), -1);
    EXPECT_EQ(closeFile(), -1);
    return Image{fileBytes()};
  }

  // The pool is laid out again after the file is replaced, so that the next global access opens
  // the new image instead of using blocks cached from the last one.
  void install(const Image& img) {
    host->writeFile(2, "GLOBALS.DAT", img.bytes);
    layOut(8192);
    attach();
  }

  // Directory entries are 12 bytes long and start at byte 1: a length, eight bytes of name, and
  // the pointer. The pointer of the first entry is at 10, and its block number follows the zero
  // byte at 11; the second entry's is 12 further on, at 23.
  uint16_t rootOfA(Image& img) { return img.word(1, 11); }
  uint16_t rootOfB(Image& img) { return img.word(1, 23); }
};

TEST_F(DamageTest, EachKindOfDamageIsError39) {
  struct Case {
    const char* what;
    // The root numbers come from the undamaged image, so a case may overwrite the directory
    // without losing its way to the trees.
    std::function<void(Image&, uint16_t rootA, uint16_t rootB)> damage;
    const char* line;
  } cases[] = {
      {"file cut inside block 2", [](Image& i, uint16_t, uint16_t) { i.bytes.resize(2 * 768 + 100); }, "WRITE ^A(1)"},
      {"block 0 cut short", [](Image& i, uint16_t, uint16_t) { i.bytes.resize(300); }, "WRITE $ZC"},
      {"free count too high", [](Image& i, uint16_t, uint16_t) { i.setWord(0, 5, static_cast<uint16_t>(i.word(0, 5) + 1)); }, "WRITE $ZC"},
      {"free count too low", [](Image& i, uint16_t, uint16_t) { i.setWord(0, 5, static_cast<uint16_t>(i.word(0, 5) - 1)); }, "WRITE $ZC"},
      {"block 0 marked free", [](Image& i, uint16_t, uint16_t) { i.at(0, 7) |= 0x80; }, "WRITE $ZC"},
      {"directory pointer past the file", [](Image& i, uint16_t, uint16_t) { i.setPointer(0, 0, 5000); }, "WRITE ^A(1)"},
      {"directory pointer to block 0", [](Image& i, uint16_t, uint16_t) { i.setPointer(0, 0, 0); }, "WRITE ^A(1)"},
      {"directory count above 63", [](Image& i, uint16_t, uint16_t) { i.at(1, 0) = 64; }, "WRITE ^B(1)"},
      {"directory chain in a cycle", [](Image& i, uint16_t, uint16_t) { i.setPointer(1, 765, 1); }, "WRITE ^NONE(1)"},
      {"root is the directory block", [](Image& i, uint16_t, uint16_t) { i.setPointer(1, 9, 1); }, "WRITE ^A(1)"},
      {"root past the end of the file", [](Image& i, uint16_t, uint16_t) { i.setPointer(1, 9, 10000); }, "WRITE ^A(1)"},
      {"root of ^A is ^B's block", [](Image& i, uint16_t, uint16_t b) { i.setPointer(1, 9, b); }, "SET ^A(1)=1"},
      {"entry count too high", [](Image& i, uint16_t a, uint16_t) { i.at(a, 11)++; }, "WRITE ^A(1)"},
      {"entry size runs past the block", [](Image& i, uint16_t a, uint16_t) { i.setWord(a, 20, 800); }, "WRITE ^A(1)"},
      {"entry size zero", [](Image& i, uint16_t, uint16_t b) { i.setWord(b, 20, 0); }, "WRITE ^B(2)"},
      {"free bytes wrong", [](Image& i, uint16_t, uint16_t b) { i.setWord(b, 0, 700); }, "WRITE ^B(1)"},
      {"middle entry wrong", [](Image& i, uint16_t, uint16_t b) { i.setWord(b, 12, 3); }, "WRITE ^B(1)"},
      {"kind byte wrong", [](Image& i, uint16_t a, uint16_t) { i.at(a, 15) = 7; }, "WRITE ^A(1)"},
      {"value type unknown", [](Image& i, uint16_t, uint16_t b) { i.at(b, 20 + 6) = 9; }, "WRITE ^B(1)"},
      {"child pointer to block 0", [](Image& i, uint16_t a, uint16_t) { i.setPointer(a, static_cast<uint16_t>(20 + i.word(a, 20) - 3), 0); }, "WRITE ^A(1)"},
      {"child pointer to the root itself", [](Image& i, uint16_t a, uint16_t) { i.setPointer(a, static_cast<uint16_t>(20 + i.word(a, 20) - 3), a); }, "WRITE ^A(1)"},
      {"wrong parent pointer", [](Image& i, uint16_t a, uint16_t) {
         // An index entry ends with its child pointer, and the block number is its last two bytes.
         // An entry of size 10 at offset 20 has the pointer at 27 and the number at 28.
         uint16_t child = i.word(a, static_cast<uint16_t>(20 + i.word(a, 20) - 2));
         i.setPointer(child, 17, 1);
       }, "WRITE ^A(1)"},
      {"data level sibling cycle", [](Image& i, uint16_t, uint16_t) { i.setPointer(2, 765, 2); }, "SET X=\"^A(\"\"\"\")\" FOR I=1:1:5000 SET X=$ZO(@X) QUIT:X=\"\""},
      {"sibling to an index block", [](Image& i, uint16_t a, uint16_t) { i.setPointer(2, 765, a); }, "SET X=\"^A(\"\"\"\")\" FOR I=1:1:5000 SET X=$ZO(@X) QUIT:X=\"\""},
  };
  Image clean = buildFile();
  uint16_t rootA = rootOfA(clean), rootB = rootOfB(clean);
  // The child pointer cases read the root's first entry as an index entry. Were block 2 still the
  // root, they would damage a data entry instead.
  ASSERT_NE(rootA, 2);  // ^A has an index root
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image img = clean;
    c.damage(img, rootA, rootB);
    install(img);
    EXPECT_EQ(run(c.line), 39);
    EXPECT_EQ(run("SET L=1"), -1);  // the interpreter goes on
    // The checker must find the same damage on its own, from the image rather than through the
    // machine's cache. With the file cut to 1636 bytes, BytesSource refuses block 2, since 1536 +
    // 640 is past the end.
    BytesSource src(img.bytes);
    EXPECT_FALSE(tessera::globals::checkGlobalFile(src).faults.empty());
  }
}

// Offsets of the entries of a tree block of an image.
std::vector<uint16_t> entryOffsets(Image& img, uint16_t b) {
  std::vector<uint16_t> out;
  uint16_t at = 20;
  for (int i = 0; i < img.at(b, 11); i++) {
    out.push_back(at);
    at = static_cast<uint16_t>(at + img.word(b, at));
  }
  return out;
}

// The child of entry i of index block b.
uint16_t childOf(Image& img, uint16_t b, int i) {
  uint16_t at = entryOffsets(img, b)[static_cast<size_t>(i)];
  return img.word(b, static_cast<uint16_t>(at + img.word(b, at) - 2));
}

// Takes entry i out of tree block b, keeping its counts and middle entry
// right, so that the block itself is sound.
void removeEntry(Image& img, uint16_t b, int i) {
  std::vector<uint16_t> offs = entryOffsets(img, b);
  uint16_t at = offs[static_cast<size_t>(i)], size = img.word(b, at);
  uint16_t end = static_cast<uint16_t>(offs.back() + img.word(b, offs.back()) + 2);  // past the zero word
  img.bytes.erase(b * 768u + at, size);
  img.bytes.insert(b * 768u + end - size, std::string(size, '\0'));
  uint8_t n = static_cast<uint8_t>(img.at(b, 11) - 1);
  img.at(b, 11) = n;
  img.setWord(b, 0, static_cast<uint16_t>(img.word(b, 0) + size));
  offs = entryOffsets(img, b);
  img.at(b, 14) = static_cast<uint8_t>(n / 2);
  img.setWord(b, 12, static_cast<uint16_t>(offs[n / 2] - 20));
}

// Walks over a tree whose damage no block shows by itself: a right sibling
// that skips a block or ends the level early, keys out of order inside a
// block, an index that lost an entry.  Every walk and every look-up ends,
// with the full answer or error 39, never a short answer.
TEST_F(DamageTest, WalksOverDamagedTreesEndWithTheFullAnswerOrError39) {
  Image clean = buildFile();
  uint16_t rootA = rootOfA(clean);
  ASSERT_EQ(clean.at(rootA, 15), 0);  // an index root
  uint16_t first = childOf(clean, rootA, 0), second = childOf(clean, rootA, 1);
  // Data blocks under the first two root entries (the root may sit over
  // index blocks): the first data block and its right sibling.
  while (clean.at(first, 15) == 0) first = childOf(clean, first, 0);
  while (clean.at(second, 15) == 0) second = childOf(clean, second, 0);
  uint16_t d2 = clean.word(first, 766), d3 = clean.word(d2, 766);
  struct Case {
    const char* what;
    std::function<void(Image&)> damage;
  } cases[] = {
      {"a right sibling that skips a block", [&](Image& i) { i.setPointer(first, 765, d3); }},
      {"a right sibling of none in the middle of a level",
       [&](Image& i) { i.at(first, 765) = i.at(first, 766) = i.at(first, 767) = 0xFF; }},
      {"two entries of a block swapped",
       [&](Image& i) {
         std::vector<uint16_t> offs = entryOffsets(i, d2);
         uint16_t a = offs[2], b = offs[4], size = i.word(d2, a);
         ASSERT_EQ(i.word(d2, b), size);
         std::string x = i.bytes.substr(d2 * 768u + a, size);
         i.bytes.replace(d2 * 768u + a, size, i.bytes.substr(d2 * 768u + b, size));
         i.bytes.replace(d2 * 768u + b, size, x);
       }},
      {"a root that lost an index entry", [&](Image& i) { removeEntry(i, rootA, 1); }},
  };
  struct Walk {
    const char* line;
    const char* result;  // the full answer
  } walks[] = {
      {"SET N=0,K=\"\" FOR I=1:1:5000 SET K=$O(^A(K)) QUIT:K=\"\"  SET N=N+1", "400"},
      {"SET N=0,X=\"^A(\"\"\"\")\" FOR I=1:1:5000 SET X=$ZO(@X) QUIT:X=\"\"  SET N=N+1", "800"},
      {"SET N=0 FOR I=1:1:400 SET N=N+($D(^A(I))=11)", "400"},
      {"SET N=0 FOR I=1:1:400 SET N=N+($D(^A(I,\"x\"))=1)", "400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image img = clean;
    c.damage(img);
    install(img);
    int caught = 0;
    for (const Walk& w : walks) {
      SCOPED_TRACE(w.line);
      int rc = run(w.line);
      if (rc == 39) {
        caught++;
      } else {
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(eval("N"), w.result) << "a short answer without an error";
      }
    }
    EXPECT_GT(caught, 0) << "no walk noticed the damage";
  }
}

TEST_F(DamageTest, AnotherGlobalsBlocksAreNeverWritten) {
  Image img = buildFile();
  uint16_t rootA = rootOfA(img), rootB = rootOfB(img);
  // ^A's last child pointer names ^B's data block.
  uint16_t at = 20;
  // Each entry starts with its own size, so adding the size leads to the next one. The loop takes
  // one step fewer than the entry count and stops on the last entry: sizes 8 and 11 lead from 20
  // to 28 to 39.
  for (int i = 1; i < img.at(rootA, 11); i++) at = static_cast<uint16_t>(at + img.word(rootA, at));
  img.setPointer(rootA, static_cast<uint16_t>(at + img.word(rootA, at) - 3), rootB);
  install(img);
  std::string before = img.bytes.substr(rootB * 768u, 768);
  // Subscripts were stored up to 400, so 399 is looked up through the last child, the one that now
  // leads into ^B.
  EXPECT_EQ(run("SET ^A(399)=1"), 39);
  EXPECT_EQ(run("KILL ^A(399)"), 39);
  EXPECT_EQ(run("KILL ^A"), 39);
  EXPECT_EQ(eval("^B(2)"), "bb");
  // Changed blocks may reach the file only at the close, so the comparison has to come after it.
  closeFile();
  EXPECT_EQ(fileBytes().substr(rootB * 768u, 768), before);
}

TEST_F(DamageTest, RandomCorruptionNeverCrashesOrHangs) {
  Image clean = buildFile();
  // A fixed seed repeats the same damage on every run with the same standard library, so a round
  // number in a failure message can be reproduced.
  std::mt19937 rng(2024);
  const char* lines[] = {
      "WRITE ^A(1),^A(200,\"x\"),^B(2),^B(3)+^B(4)",
      "WRITE $D(^A(50)),$D(^A),$O(^A(77)),$N(^A(399)),$ZO(^A(10,\"x\"))",
      "SET X=\"^A(\"\"\"\")\" FOR I=1:1:3000 SET X=$ZO(@X) QUIT:X=\"\"",
      "SET N=\"\" FOR I=1:1:1000 SET N=$O(^A(N)) QUIT:N=\"\"",
      "FOR I=1:1:60 SET ^A(I*7,\"new\")=$J(I,50)",
      "SET ^C(1)=1,^C(2)=2",
      "KILL ^A(150)",
      "FOR I=300:1:330 KILL ^A(I)",
      "KILL ^B",
      "KILL ^A",
      "WRITE $ZC",
  };
  int errors = 0;
  for (int round = 0; round < 250; round++) {
    Image img = clean;
    int damages = std::uniform_int_distribution<int>(1, 6)(rng);
    size_t blocks = img.bytes.size() / 768;
    for (int d = 0; d < damages; d++) {
      size_t b = std::uniform_int_distribution<size_t>(0, blocks - 1)(rng);
      int kind = std::uniform_int_distribution<int>(0, 9)(rng);
      // Six kinds in ten hit the first 41 bytes, which hold the block header and the start of the
      // entries, where a changed byte is more likely to matter.
      size_t off = kind < 6 ? std::uniform_int_distribution<size_t>(0, 40)(rng)         // header fields
                            : std::uniform_int_distribution<size_t>(0, 767)(rng);      // anywhere
      // Only every tenth round may cut the file short, and the cut ends that round's damage.
      if (kind == 9 && round % 10 == 0) {
        img.bytes.resize(std::uniform_int_distribution<size_t>(100, img.bytes.size())(rng));
        break;
      }
      if (b * 768 + off >= img.bytes.size()) continue;
      // The new byte can equal the old one, so a round may leave the image sound. That is why no
      // single round is required to give an error.
      img.bytes[b * 768 + off] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
    }
    install(img);
    for (const char* line : lines) {
      // The lines share one machine and run in order, so the stores and kills work on what the
      // earlier lines left behind.
      int err = run(line);
      // Damaged subscripts may also give the errors of re-parsing a $ZORDER
      // result; any error number will do, a crash or a hang will not.
      ASSERT_TRUE(err >= -1 && err <= 55) << "round " << round << ": " << line << " gave " << err;
      errors += err == 39;
    }
    int err = closeFile();
    ASSERT_TRUE(err == -1 || err == 39) << round;
    BytesSource src(img.bytes);
    // The findings are ignored; what counts is that the checker returns at all on such an image.
    tessera::globals::checkGlobalFile(src);
  }
  // Out of 250 rounds of 11 lines, 2750 runs, more than 100 must give error 39. Otherwise the loop
  // could pass without its damage ever being noticed.
  EXPECT_GT(errors, 100);
}

}  // namespace
}  // namespace gtest_globals
