// The B-trees of globals: the split rule and its append form, separators,
// kills with block removal, the merge and root collapse, traversal across
// blocks, and long random sequences checked by the file checker.
#include <map>
#include <random>
#include <string>
#include <vector>

#include "globals/btree.h"
#include "globals/directory.h"
#include "globals_fixture.h"
#include "variables/subscripts.h"

namespace gtest_globals {
namespace {

namespace gl = tessera::globals;

// One block of a level, as the tests look at it.
struct Shape {
  uint16_t block;
  int count;
  // As the block's first two bytes record it, low byte first. The shape does not recompute it from
  // the entries; liveFaults() is what compares the two.
  int free;
  // 1 on the last block of a level that grew by appends, 0 on the blocks before it. A block that
  // becomes last because its right neighbour went keeps 0.
  uint8_t flags;
  std::vector<std::string> keys;  // subscripts as text, joined by ","
};

// Stores and kills go through typed commands, then the raw 768-byte blocks are read by fixed
// offsets. A change of the block layout must therefore be followed in shape() and level() as well.
class BTreeTest : public GlobalsTest {
 protected:
  // The key of an entry as text: subscripts decoded, strings quoted.
  static std::string keyText(const uint8_t* k) {
    std::string s;
    // k[0] is the number of subscripts. Each one is a length byte and then that many encoded
    // bytes, which is why p moves by 1 + *p.
    const uint8_t* p = k + 1;
    for (int i = 0; i < k[0]; i++) {
      uint8_t out[600];
      uint16_t n = tessera::decodeSubscript(p + 1, *p, out, true);
      if (i) s += ",";
      s += std::string(reinterpret_cast<char*>(out), n);
      p += 1 + *p;
    }
    return s;
  }

  // 0 stands for a global that is not there. level() does not test for it, so it is to be called
  // for stored globals only.
  uint16_t rootOf(const std::string& name) {
    gl::Global g;
    g.nameLen = static_cast<uint8_t>(name.size());
    std::memcpy(g.name, name.data(), name.size());
    return gl::findGlobal(*m, g) ? g.root : 0;
  }

  Shape shape(uint16_t b) {
    Bytes blk = liveBlock(b);
    Shape s{b, blk[11], blk[0] | (blk[1] << 8), blk[16], {}};
    // Entries start at byte 20 and lie end to end. Each begins with its own total length in two
    // bytes, low byte first, with the key behind it; adding that length gives the next entry.
    uint16_t off = 20;
    for (int i = 0; i < s.count; i++) {
      s.keys.push_back(keyText(blk.data() + off + 2));
      off = static_cast<uint16_t>(off + (blk[off] | (blk[off + 1] << 8)));
    }
    return s;
  }

  // The blocks of the given level (0 = root), left to right.
  std::vector<Shape> level(const std::string& name, int depth) {
    uint16_t b = rootOf(name);
    for (int d = 0; d < depth; d++) {
      Bytes blk = liveBlock(b);
      // An entry above the leaves ends with the number of its child block. With a first entry of
      // length 9 the child is in bytes 27 and 28. Taking the first entry each time leads down the
      // left edge, so the walk below starts at the leftmost block.
      b = static_cast<uint16_t>(blk[20 + (blk[20] | (blk[21] << 8)) - 2] | (blk[20 + (blk[20] | (blk[21] << 8)) - 1] << 8));
    }
    std::vector<Shape> out;
    // The bound on the size ends the walk even if damaged links form a ring.
    while (b != 0xFFFF && out.size() < 20000) {
      out.push_back(shape(b));
      Bytes blk = liveBlock(b);
      // Byte 765 is FF when there is no right neighbour; otherwise bytes 766 and 767 hold its
      // number.
      b = blk[765] == 0xFF ? 0xFFFF : static_cast<uint16_t>(blk[766] | (blk[767] << 8));
    }
    return out;
  }

  // Makes values of one length, so that entries differ in size only by their keys: 7 gives "v7"
  // and 18 dots.
  static std::string pad20(int i) {
    std::string s = "v" + std::to_string(i);
    return s + std::string(20 - s.size(), '.');
  }

  void setNode(const std::string& ref, const std::string& value) {
    // The value is put between quotes as it is, so it must hold no quote itself. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    ASSERT_EQ(run("SET " + ref + "=\"" + value + "\""), -1) << ref;
  }
};

TEST_F(BTreeTest, AscendingStoresFillBlocksByTheAppendSplit) {
  makeFile(200);
  for (int i = 1; i <= 119; i++) setNode("^G(" + std::to_string(i) + ")", pad20(i));
  std::vector<Shape> leaves = level("G", 1);
  ASSERT_EQ(leaves.size(), 5u);
  // 4 * 25 + 19 = 119. An append leaves the full block as it is and opens a new one for the new
  // entry; splitting by halves would leave about 13 entries in each block.
  int counts[] = {25, 25, 25, 25, 19};
  for (int j = 0; j < 5; j++) {
    EXPECT_EQ(leaves[j].count, counts[j]) << j;
    if (j < 4) {
      EXPECT_GE(leaves[j].free, 19);
      EXPECT_LE(leaves[j].free, 29);
      EXPECT_EQ(leaves[j].flags, 0);
    }
  }
  EXPECT_EQ(leaves[4].flags, 1);
  std::vector<Shape> root = level("G", 0);
  ASSERT_EQ(root.size(), 1u);
  // Each separator is the first key its leaf got: 1, then 26, 51, 76 and 101, in steps of 25.
  EXPECT_EQ(root[0].keys, (std::vector<std::string>{"1", "26", "51", "76", "101"}));
  EXPECT_EQ(root[0].flags, 1);
  EXPECT_EQ(liveFaults(), "");
}

TEST_F(BTreeTest, AFullBlockSplitsWhereHalfTheBytesAre) {
  // 15 falls near the start of the block and 125 right at the middle. Both must give the same cut,
  // 13 entries on each side and 130 as the separator.
  for (int extra : {15, 125}) {
    SCOPED_TRACE(extra);
    // The second round again expects exactly 25 entries in one block, so it must not inherit the
    // tree of the first.
    layOut(8192);
    attach();
    makeFile(200);
    for (int i = 10; i <= 250; i += 10) setNode("^G(" + std::to_string(i) + ")", pad20(i));
    std::vector<Shape> one = level("G", 0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].count, 25);
    // With 4 bytes left, an entry with a 20-character value cannot fit, so the next store has to
    // split.
    EXPECT_EQ(one[0].free, 4);
    setNode("^G(" + std::to_string(extra) + ")", pad20(extra));
    std::vector<Shape> leaves = level("G", 1);
    ASSERT_EQ(leaves.size(), 2u);
    std::vector<std::string> left;
    for (int i = 10; i <= 120; i += 10) {
      if (extra == 15 && i == 20) left.push_back("15");
      left.push_back(std::to_string(i));
    }
    if (extra == 125) left.push_back("125");
    EXPECT_EQ(leaves[0].keys, left);
    EXPECT_EQ(leaves[1].count, 13);
    EXPECT_EQ(leaves[1].keys.front(), "130");
    EXPECT_EQ(level("G", 0)[0].keys, (std::vector<std::string>{"10", "130"}));
    EXPECT_EQ(liveFaults(), "");
  }
}

// Inserts at every place of a block, in orders that put each new entry
// before, at and after the middle entry, leave every block's count, free
// bytes and middle entry as its entries give them.
TEST_F(BTreeTest, InsertsAnywhereKeepTheMiddleEntry) {
  struct Order {
    const char* name;
    int (*key)(int i, int n);
  };
  // With n = 400, "from the middle out" gives 200, 200, 199, 201, 198: its second store replaces a
  // node instead of adding one. "Two halves interleaved" gives 200, 0, 201, 1. "Scattered" gives
  // 0, 319, 238 and meets each key once, as 7919 and 400 have no common factor.
  const Order orders[] = {
      {"ascending", [](int i, int) { return i; }},
      {"descending", [](int i, int n) { return n - i; }},
      {"from the middle out", [](int i, int n) { return i % 2 ? n / 2 + i / 2 : n / 2 - i / 2; }},
      {"two halves interleaved", [](int i, int n) { return i % 2 ? i / 2 : n / 2 + i / 2; }},
      {"scattered", [](int i, int n) { return i * 7919 % n; }},
  };
  for (const Order& o : orders) {
    SCOPED_TRACE(o.name);
    layOut(8192);
    attach();
    makeFile(300);
    const int n = 400;
    for (int i = 0; i < n; i++) {
      int k = o.key(i, n);
      // $J pads to a width of 0 to 12 and never shortens, so entry sizes vary and the middle by
      // bytes is not simply the middle by count.
      ASSERT_EQ(run("SET ^G(" + std::to_string(k) + ")=$J(" + std::to_string(k) + "," + std::to_string(i % 13) + ")"), -1);
      if (i % 50 == 0) {
        ASSERT_EQ(liveFaults(), "") << i;
      }
    }
    EXPECT_EQ(liveFaults(), "");
    ASSERT_EQ(closeFile(), -1);
    BytesSource file(fileBytes());
    EXPECT_EQ(tessera::globals::checkGlobalFile(file).faults.size(), 0u);
  }
}

TEST_F(BTreeTest, KillOfASubtreeFreesItsBlocksAndMergesOnce) {
  makeFile(300);
  for (int i = 1; i <= 4; i++) setNode("^G(" + std::to_string(i) + ")", pad20(i));
  for (int i = 1; i <= 119; i++) setNode("^G(5," + std::to_string(i) + ")", pad20(i));
  for (int i = 6; i <= 12; i++) setNode("^G(" + std::to_string(i) + ")", pad20(i));
  int before = freeCount();
  size_t leavesBefore = level("G", 1).size();
  ASSERT_GE(leavesBefore, 5u);
  ASSERT_EQ(run("KILL ^G(5)"), -1);
  EXPECT_EQ(liveFaults(), "");
  EXPECT_EQ(eval("$D(^G(5))_\",\"_$D(^G(5,50))_\",\"_$O(^G(4))_\",\"_$O(^G(5))"), "0,0,6,6");
  // Everything left fits into one block: the emptied blocks went and the
  // remaining pair was merged; the root then collapsed onto it.
  std::vector<Shape> root = level("G", 0);
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root[0].count, 11);
  EXPECT_EQ(root[0].keys.front(), "1");
  EXPECT_EQ(root[0].keys[4], "6");
  // The leaves and the root shrink to one block, so about as many blocks come back as there were
  // leaves; the bound allows for two fewer.
  EXPECT_GT(freeCount(), before + static_cast<int>(leavesBefore) - 3);
}

TEST_F(BTreeTest, EmptyRightBlockGoesAndTheLeftBecomesTheRoot) {
  makeFile(200);
  for (int i = 1; i <= 30; i++) setNode("^G(" + std::to_string(i) + ")", pad20(i));
  std::vector<Shape> leaves = level("G", 1);
  ASSERT_EQ(leaves.size(), 2u);
  uint16_t left = leaves[0].block;
  // Appending 30 nodes left 25 in the first leaf and 5 in the second. These kills empty the
  // second.
  for (int i = 26; i <= 30; i++) ASSERT_EQ(run("KILL ^G(" + std::to_string(i) + ")"), -1);
  EXPECT_EQ(rootOf("G"), left);
  Shape r = shape(left);
  EXPECT_EQ(r.count, 25);
  EXPECT_EQ(r.flags, 0);  // it became last of its level without the flag
  Bytes b = liveBlock(left);
  EXPECT_EQ(b[17], 0xFF);  // no parent
  EXPECT_EQ(liveFaults(), "");
  // One block is the tree's only one and the other lies outside the tree. A file with a single
  // small node shows the same count.
  EXPECT_EQ(freeCount(), 200 - 2);
}

TEST_F(BTreeTest, KillOfAFirstKeyLeavesTheSeparatorBelowTheBlock) {
  makeFile(200);
  for (int i = 1; i <= 60; i++) setNode("^G(" + std::to_string(i) + ")", pad20(i));
  ASSERT_EQ(run("KILL ^G(26)"), -1);
  std::vector<Shape> root = level("G", 0);
  // A separator is only a lower bound for its block and need not exist as a node. 26 stays
  // although the leaf now begins with 27, so 26.5 still belongs to that leaf and goes in before
  // 27.
  EXPECT_EQ(root[0].keys, (std::vector<std::string>{"1", "26", "51"}));
  EXPECT_EQ(level("G", 1)[1].keys.front(), "27");
  EXPECT_EQ(eval("$D(^G(26))_\",\"_^G(27)_\",\"_$O(^G(25))_\",\"_$O(^G(26))"), "0," + pad20(27) + ",27,27");
  setNode("^G(26.5)", "x");
  EXPECT_EQ(level("G", 1)[1].keys.front(), "26.5");
  EXPECT_EQ(eval("^G(26.5)_$D(^G(26))"), "x0");
  EXPECT_EQ(liveFaults(), "");
}

TEST_F(BTreeTest, TraversalCrossesBlockBoundaries) {
  makeFile(200);
  for (int i = 1; i <= 119; i++) setNode("^G(" + std::to_string(i) + ")", pad20(i));
  setNode("^G(25,\"a\")", "sub");
  EXPECT_EQ(eval("$O(^G(25))_\",\"_$N(^G(50))_\",\"_$O(^G(119))_\",\"_$N(^G(119))"), "26,51,,-1");
  EXPECT_EQ(eval("$D(^G(25))_\",\"_$D(^G(26))_\",\"_$D(^G)_\",\"_$D(^G(200))"), "11,1,10,0");
  EXPECT_EQ(eval("$ZO(^G(25))_\",\"_$ZO(^G(25,\"a\"))"), "^G(25,\"a\"),^G(26)");
  // ^G("") comes before every subscript, so the first $ZO gives the first node. ^G itself has no
  // value and is not counted: 119 nodes and ^G(25,"a") make 120.
  ASSERT_EQ(run("SET N=0,X=\"^G(\"\"\"\")\" FOR I=1:1 SET X=$ZO(@X) QUIT:X=\"\"  SET N=N+1"), -1);
  EXPECT_EQ(eval("N"), "120");
  // A 250-character value makes an entry longer than 255 bytes.
  ASSERT_EQ(run("SET ^H(1)=$J(\"\",250),^H(1,1)=1"), -1);
  // 11 for ^H(1), which has a value and a descendant, then 10 for ^H, which has only descendants.
  // Reading ^H(1,1) needs both bytes of the length before it.
  EXPECT_EQ(eval("$D(^H(1))_$D(^H)"), "1110");
}

TEST_F(BTreeTest, KillingANodeThatIsNotThereChangesNothing) {
  makeFile(200);
  setNode("^G(1)", "a");
  std::string before = fileBytes();
  ASSERT_EQ(run("KILL ^G(2),^G(0,1),^NONE(1),^NONE"), -1);
  EXPECT_EQ(eval("^G(1)"), "a");
  // The same count as with ^G(1) alone: a kill of ^NONE must not create it.
  EXPECT_EQ(freeCount(), 198);
}

// Random keys: numbers, strings and nested subscripts; random value sizes.
class RandomTree : public BTreeTest {
 protected:
  // The seed is fixed so that a failure comes again. One more draw anywhere shifts all that
  // follow.
  std::mt19937 rng{12345};
  std::map<std::string, std::string> model;  // reference text -> value

  std::string randomRef(int spread) {
    std::uniform_int_distribution<int> depth(1, 3), pick(0, spread), kind(0, 3);
    std::string ref = "^R(";
    int d = depth(rng);
    for (int i = 0; i < d; i++) {
      if (i) ref += ",";
      int v = pick(rng);
      // For v = 7 the four kinds are 7, -7.5, "k7" and eight times h. The model compares
      // references as text, so a node must have only one spelling here.
      switch (kind(rng)) {
        case 0: ref += std::to_string(v); break;
        case 1: ref += "-" + std::to_string(v) + ".5"; break;
        case 2: ref += "\"k" + std::to_string(v) + "\""; break;
        default: ref += "\"" + std::string(1 + v % 40, static_cast<char>('a' + v % 26)) + "\""; break;
      }
    }
    return ref + ")";
  }

  std::string randomValue() {
    std::uniform_int_distribution<int> len(0, 9);
    int l = len(rng);
    // Lengths are 0 to 15 in steps of 3, then 120, 130 and 140, then 240: many small entries with
    // a few that fill a good part of a block.
    int n = l < 6 ? l * 3 : (l < 9 ? 60 + l * 10 : 240);
    return std::string(static_cast<size_t>(n), 'x');
  }

  // Every model node has its value and $ZORDER visits exactly them.
  void compareWithModel() {
    for (const auto& [ref, value] : model) ASSERT_EQ(eval(ref), value) << ref;
    ASSERT_EQ(run("SET N=0,X=\"^R(\"\"\"\")\" FOR I=1:1 SET X=$ZO(@X) QUIT:X=\"\"  SET N=N+1"), -1);
    // The loop above finds lost or wrong nodes; the count finds those that a kill should have
    // removed.
    EXPECT_EQ(eval("N"), std::to_string(model.size()));
  }

  // Removes the model's entries for ref and its descendants.
  void modelKill(const std::string& ref) {
    std::string prefix = ref.substr(0, ref.size() - 1);
    for (auto it = model.begin(); it != model.end();) {
      const std::string& k = it->first;
      // For ^R(1) the prefix is ^R(1 and the comma must follow it: ^R(1,2) goes, ^R(10) stays.
      bool under = k == ref || (k.compare(0, prefix.size(), prefix) == 0 && k[prefix.size()] == ',');
      it = under ? model.erase(it) : std::next(it);
    }
  }
};

TEST_F(RandomTree, ThousandsOfRandomStoresKeepEveryInvariant) {
  makeFile(2000);
  for (int step = 0; step < 2500; step++) {
    std::string ref = randomRef(400), value = randomValue();
    setNode(ref, value);
    model[ref] = value;
    ASSERT_EQ(liveFaults(), "") << "after " << step << ": " << ref;
  }
  compareWithModel();
  auto rep = liveReport();
  ASSERT_EQ(rep.globals.size(), 1u);
  EXPECT_GE(rep.globals[0].depth, 3);
  EXPECT_EQ(rep.globals[0].nodes, model.size());
}

TEST_F(RandomTree, AscendingAndDescendingLoadsStayValid) {
  makeFile(2000);
  for (int i = 1; i <= 3000; i++) {
    // Every 50th value is empty; such a node still exists and is counted.
    setNode("^R(" + std::to_string(i) + ")", std::string(static_cast<size_t>(i % 50), 'a'));
    model["^R(" + std::to_string(i) + ")"] = std::string(static_cast<size_t>(i % 50), 'a');
    ASSERT_EQ(liveFaults(), "") << i;
  }
  for (int i = 3000; i >= 1; i--) {
    // i counts down but the keys rise, from -3000 to -1. Each goes between the one before it and
    // the positive keys, so these are ascending stores away from the end of the level.
    std::string ref = "^R(-" + std::to_string(i) + ")";
    setNode(ref, "d");
    model[ref] = "d";
    ASSERT_EQ(liveFaults(), "") << i;
  }
  compareWithModel();
}

TEST_F(RandomTree, RandomStoresAndKillsAgreeWithAModel) {
  makeFile(2000);
  int start = freeCount();
  for (int step = 0; step < 4000; step++) {
    // The small spread makes references repeat, so stores replace values and kills often find
    // something.
    std::string ref = randomRef(60);
    if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) {
      ASSERT_EQ(run("KILL " + ref), -1);
      modelKill(ref);
    } else {
      std::string value = randomValue();
      setNode(ref, value);
      model[ref] = value;
    }
    ASSERT_EQ(liveFaults(), "") << "after step " << step << ": " << ref;
    if (step % 500 == 0) compareWithModel();
  }
  compareWithModel();
  // Killing everything, node by node, returns every block.
  std::vector<std::string> refs;
  for (const auto& kv : model) refs.push_back(kv.first);
  std::shuffle(refs.begin(), refs.end(), rng);
  // A kill takes the descendants too, so later references may already be gone; killing those must
  // change nothing.
  for (const std::string& ref : refs) {
    ASSERT_EQ(run("KILL " + ref), -1);
    ASSERT_EQ(liveFaults(), "") << ref;
  }
  EXPECT_EQ(eval("$D(^R)"), "0");
  EXPECT_EQ(freeCount(), start);
}

TEST_F(RandomTree, LargestEntriesSplitAndMerge) {
  // Keys of 100 bytes and 255-character values: two entries per block.
  makeFile(2000);
  std::string big(255, 'v');
  for (int step = 0; step < 600; step++) {
    int v = std::uniform_int_distribution<int>(0, 300)(rng);
    std::string sub = std::to_string(v);
    // The number is filled up with dashes to 96 characters, so each v has its own key.
    std::string ref = "^R(\"" + sub + std::string(96 - sub.size(), '-') + "\")";
    if (step % 3 == 2) {
      ASSERT_EQ(run("KILL " + ref), -1);
      // A plain erase is enough, as no node here has descendants. It does nothing when v was never
      // stored, just as the KILL does.
      model.erase(ref);
    } else {
      setNode(ref, big);
      model[ref] = big;
    }
    ASSERT_EQ(liveFaults(), "") << step;
  }
  compareWithModel();
  ASSERT_EQ(run("KILL ^R"), -1);
  EXPECT_EQ(freeCount(), 2000);
}

}  // namespace
}  // namespace gtest_globals
