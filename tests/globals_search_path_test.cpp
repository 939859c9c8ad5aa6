// The remembered directory entry and search path must never change a
// result: every access is made on two machines with the same file and the
// same small cache, one of them made to forget what it remembered before
// each access, and afterwards their partitions (cache lists, buffers, naked
// indicator), their files and their results must be the same.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "globals/btree.h"
#include "globals_fixture.h"

namespace gtest_globals {
namespace {

using tessera::TestHost;

class HintTest : public GlobalsTest {
 protected:
  // A routine area this large leaves room for about two dozen buffers, so
  // that the walks below evict blocks all the time.
  static constexpr uint16_t kRoutineArea = 42000;

  std::unique_ptr<Machine> ref;
  std::unique_ptr<TestHost> refHost;

  void SetUp() override {
    for (int i = 0; i < 2; i++) {
      host = std::make_unique<TestHost>();
      layOut(kRoutineArea);
      attach();
      makeFile(1500);
      if (i == 0) {
        ref = std::move(m);
        refHost = std::move(host);
      }
    }
  }

  // The partition with the buffers' order bits (which only say what has
  // been checked) cleared.
  static std::vector<uint8_t> image(const Machine& mm) {
    std::vector<uint8_t> out(mm.mem, mm.mem + sizeof mm.mem);
    uint16_t h = mm.cacheHead;
    int n = 0;
    for (uint16_t d = mm.word(static_cast<uint16_t>(h + 4)); d != h && n < 4096; d = mm.word(static_cast<uint16_t>(d + 4)), n++)
      out[static_cast<uint16_t>(d + 3)] &= 7;
    return out;
  }

  // Runs `act` on both machines, the reference having forgotten its
  // remembered look-ups, and compares everything.
  template <typename Act>
  void both(const std::string& what, Act act) {
    auto got = act();
    std::swap(m, ref);
    ++m->gf.treeGen;
    auto want = act();
    std::swap(m, ref);
    ASSERT_EQ(got, want) << what;
    ASSERT_TRUE(image(*m) == image(*ref)) << what << ": the partitions differ";
    ASSERT_EQ(m->gf.freeCount, ref->gf.freeCount) << what;
    ASSERT_EQ(m->gf.open, ref->gf.open) << what;
    ASSERT_EQ(host->readFile(2, "GLOBALS.DAT"), refHost->readFile(2, "GLOBALS.DAT")) << what << ": the files differ";
  }
  void line(const std::string& l) {
    both(l, [&] { return run(l); });
  }
  void value(const std::string& e) {
    both(e, [&] { return eval(e); });
  }
};

// The cases where a remembered path must step aside: keys on either side
// of a data block's range, after splits, kills and merges, other globals,
// the naked reference, and values written by SET in between.
TEST_F(HintTest, StepsAsideWhereTheTreeOrTheKeyChanges) {
  for (int i = 1; i <= 600; i++) line("SET ^G(" + std::to_string(i) + ")=$J(" + std::to_string(i) + ",20)");
  // Walk, read and probe around every key: the first and last key of each
  // data block, the keys between blocks, keys not stored.
  std::vector<std::string> probes = {"0", "1", "1.5", "2", "25", "25.5", "26", "599", "600", "601", "\"A\"", "-1"};
  for (int i = 10; i <= 600; i += 7) {
    probes.push_back(std::to_string(i));
    probes.push_back(std::to_string(i) + ".5");
  }
  for (const std::string& k : probes) {
    value("$D(^G(" + k + "))");
    value("$O(^G(" + k + "))");
    value("$N(^G(" + k + "))");
  }
  for (int i = 600; i >= 1; i -= 3) value("^G(" + std::to_string(i) + ")");
  for (std::string k = "\"\"", last; k != last;) {
    last = k;
    std::string next;
    both("$O walk", [&] { return next = eval("$O(^G(" + k + "))"); });
    if (next.empty()) break;
    k = next;
  }
  // Splits under a remembered path: entries inserted into the same block
  // until it splits, then read on either side of the split.
  for (int i = 1; i <= 60; i++) {
    line("SET ^G(300," + std::to_string(i) + ")=$J(" + std::to_string(i) + ",30)");
    value("^G(300)");
    value("$O(^G(300," + std::to_string(i) + "))");
    value("^G(301)");
  }
  // Kills and the merges after them.
  line("KILL ^G(300)");
  value("$O(^G(299))");
  value("^G(301)");
  for (int i = 100; i <= 200; i++) {
    line("KILL ^G(" + std::to_string(i) + ")");
    value("$O(^G(" + std::to_string(i - 1) + "))");
    value("$D(^G(" + std::to_string(i + 1) + "))");
  }
  // A second global alternating with the first, and the naked reference.
  for (int i = 1; i <= 200; i++) {
    line("SET ^H(" + std::to_string(i) + ",1)=" + std::to_string(i));
    value("^G(" + std::to_string(i * 3) + ")");
    value("^(2)");  // ^G(2) by the naked indicator
    line("SET ^(" + std::to_string(i) + ")=" + std::to_string(i));
    value("^H(" + std::to_string(i) + ",1)");
    value("^(1)");
  }
  line("KILL ^G");
  value("$D(^G(5))");
  value("^H(5,1)");
  line("SET ^G(5)=1");
  value("$O(^G(\"\"))");
  line("KILL ^H");
  value("$D(^H)");
}

// Other objects of the pool that come to the front of the object list
// between two look-ups (symbol chunks made and freed) are seen: the
// remembered buffers move in front of them again.
TEST_F(HintTest, ObjectsMovedInBetweenAreSeen) {
  line("SET ^G(1)=1,^G(2)=2");
  for (int i = 0; i < 400; i++) {
    value("^G(1)");
    line("SET V" + std::to_string(i) + "=" + std::to_string(i));
    value("^G(2)");
    if (i % 50 == 49) line("KILL  SET ^G(3)=" + std::to_string(i));
    value("$D(^G(1))");
    if (HasFatalFailure()) return;
  }
}

// A long random mix of stores, reads, steps and kills over three globals
// with keys of several shapes.
TEST_F(HintTest, RandomAccessesGiveTheSameResults) {
  std::mt19937 rng(7);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const char* names[] = {"A", "B", "LONGNAME"};
  auto key = [&]() {
    std::string k = std::to_string(pick(400));
    switch (pick(4)) {
      case 0:
        return k;
      case 1:
        return k + "," + std::to_string(pick(20));
      case 2:
        return "\"" + std::string(1 + pick(25), static_cast<char>('a' + pick(26))) + "\"";
      default:
        return std::to_string(pick(50)) + "." + std::to_string(pick(9) + 1);
    }
  };
  for (int step = 0; step < 6000; step++) {
    std::string g = std::string("^") + names[pick(3)];
    std::string r = g + "(" + key() + ")";
    switch (pick(10)) {
      case 0:
      case 1:
      case 2:
        line("SET " + r + "=$J(" + std::to_string(step) + "," + std::to_string(pick(60)) + ")");
        break;
      case 3:
        value(r);
        break;
      case 4:
        value("$O(" + r + ")");
        break;
      case 5:
        value("$D(" + r + ")");
        break;
      case 6:
        value("$ZO(" + r + ")");
        break;
      case 7:
        if (pick(20) == 0) line("KILL " + r);
        else value("$N(" + r + ")");
        break;
      case 8:
        value("^(1)");
        break;
      default:
        if (pick(300) == 0) line("KILL " + g);
        else line("SET ^(" + std::to_string(pick(30)) + ")=" + std::to_string(step));
    }
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(closeFile(), -1);
  std::swap(m, ref);
  EXPECT_EQ(closeFile(), -1);
  std::swap(m, ref);
  EXPECT_EQ(host->readFile(2, "GLOBALS.DAT"), refHost->readFile(2, "GLOBALS.DAT"));
}

// Stores in every order, of keys of every shape, leave the same file, the
// same partition and the same answers as the same stores made with nothing
// remembered; reads, steps and stores in other blocks come in between, so
// that remembered positions go stale.
TEST_F(HintTest, StoresInEveryOrderLeaveTheSameFile) {
  struct Shape {
    const char* what;
    std::string (*key)(int);
  } shapes[] = {
      {"whole numbers", [](int i) { return std::to_string(i); }},
      {"fractions", [](int i) { return std::to_string(i / 10) + "." + std::to_string(i % 10 + 1); }},
      {"strings of more than eight bytes", [](int i) { return "\"subscript" + std::to_string(1000 + i) + "\""; }},
      {"two subscripts", [](int i) { return std::to_string(i % 7) + "," + std::to_string(i); }},
      {"a long first subscript", [](int i) { return "\"abcdefghijkl\"," + std::to_string(i); }},
  };
  constexpr int n = 160;
  struct Order {
    const char* what;
    int (*at)(int);
  } orders[] = {
      {"ascending", [](int i) { return i; }},
      {"descending", [](int i) { return n - 1 - i; }},
      {"scattered", [](int i) { return i * 37 % n; }},
      {"from the middle out", [](int i) { return i % 2 ? n / 2 + i / 2 + 1 : n / 2 - i / 2; }},
  };
  for (const Shape& shape : shapes) {
    for (const Order& order : orders) {
      SCOPED_TRACE(std::string(shape.what) + ", " + order.what);
      for (int i = 0; i < n; i++) {
        std::string k = shape.key(order.at(i));
        line("SET ^S(" + k + ")=$J(" + std::to_string(i) + "," + std::to_string(i % 23) + ")");
        value("^S(" + k + ")");
        value("$O(^S(" + k + "))");
        value("$D(^S(" + shape.key(order.at(i) + 1) + "))");
        if (i % 16 == 15) {
          // A store and a kill in other blocks, then the remembered keys.
          line("SET ^S(" + shape.key(order.at(i / 2)) + ")=" + std::to_string(i));
          line("KILL ^S(" + shape.key(order.at(i / 3)) + ")");
          value("$O(^S(" + k + "))");
          value("^S(" + k + ")");
        }
        if (HasFatalFailure()) return;
      }
      line("KILL ^S");
    }
  }
  EXPECT_EQ(closeFile(), -1);
  std::swap(m, ref);
  EXPECT_EQ(closeFile(), -1);
  std::swap(m, ref);
  EXPECT_EQ(host->readFile(2, "GLOBALS.DAT"), refHost->readFile(2, "GLOBALS.DAT"));
}

// A full data block split by an entry at each of its positions: the same
// blocks, the same file as with nothing remembered.
TEST_F(HintTest, ASplitAtEveryPositionLeavesTheSameFile) {
  for (int full = 14; full <= 17; full++) {
    for (int at = 0; at <= full; at++) {
      SCOPED_TRACE(std::to_string(full) + " entries, a new one at " + std::to_string(at));
      for (int i = 0; i < full; i++) line("SET ^P(" + std::to_string(2 * i + 2) + ")=$J(" + std::to_string(i) + ",40)");
      std::string k = std::to_string(2 * at + 1);
      line("SET ^P(" + k + ")=$J(" + k + ",40)");
      value("$O(^P(" + k + "))");
      value("$O(^P(" + std::to_string(2 * at) + "))");
      value("^P(" + std::to_string(2 * at + 2) + ")");
      line("SET ^P(" + k + ",1)=1");
      value("$D(^P(" + k + "))");
      line("KILL ^P");
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_EQ(closeFile(), -1);
  std::swap(m, ref);
  EXPECT_EQ(closeFile(), -1);
  std::swap(m, ref);
  EXPECT_EQ(host->readFile(2, "GLOBALS.DAT"), refHost->readFile(2, "GLOBALS.DAT"));
}

// Damage that reaches a remembered block through the cache is still found:
// handing a block out for change forgets the remembered path.
TEST_F(HintTest, DamageUnderARememberedPathIsStillError39) {
  for (int i = 1; i <= 300; i++) line("SET ^G(" + std::to_string(i) + ")=$J(" + std::to_string(i) + ",20)");
  struct Case {
    const char* what;
    int block;  // 0: the root, 1: the data block of ^G(150)
    uint16_t at;
    uint8_t value;
  } cases[] = {
      {"entry count of the root", 0, tessera::globals::kTCount, 0xFF},
      {"kind of the data block", 1, tessera::globals::kTKind, 7},
      {"middle entry of the data block", 1, tessera::globals::kTMidOff, 3},
      {"free bytes of the root", 0, tessera::globals::kTFree, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 1; i <= 300; i++) line("SET ^G(" + std::to_string(i) + ")=$J(" + std::to_string(i) + ",20)");
    value("^G(150)");
    value("^G(151)");  // the path to ^G(150)'s block is remembered now
    for (int side = 0; side < 2; side++) {
      uint16_t b = c.block == 0 ? m->gf.hint.pathBlock[0] : m->gf.hint.leaf;
      uint16_t h = tessera::globals::getBlock(*m, b);
      uint8_t saved = m->mem[h + c.at];
      m->mem[h + c.at] = c.value;
      EXPECT_EQ(run("WRITE ^G(152)"), 39);
      h = tessera::globals::getBlock(*m, b);
      m->mem[h + c.at] = saved;
      std::swap(m, ref);
      std::swap(host, refHost);
    }
    value("^G(153)");
  }
}

// An index block whose keys are out of order (a file damaged in a way no
// check finds) sends keys where its order says nothing about: no path
// through it may be remembered.
TEST_F(HintTest, AnIndexBlockOutOfOrderIsNeverTakenAsARange) {
  for (int i = 1; i <= 600; i++) line("SET ^G(" + std::to_string(i) + ")=$J(" + std::to_string(i) + ",20)");
  ASSERT_EQ(closeFile(), -1);
  std::swap(m, ref);
  ASSERT_EQ(closeFile(), -1);
  std::swap(m, ref);
  std::string img = fileBytes();
  auto word = [&](size_t at) { return static_cast<uint16_t>(static_cast<uint8_t>(img[at]) | static_cast<uint8_t>(img[at + 1]) << 8); };
  size_t root = word(1 * 768 + 11) * 768u;  // ^G's directory entry is the first of block 1
  ASSERT_LT(root + 768, img.size());
  ASSERT_EQ(img[root + tessera::globals::kTKind], 0);  // an index block
  // Entry 2's first digit becomes 1: its key now sorts below entry 1's.
  size_t e2 = root + 20 + word(root + 20);
  e2 += word(e2);
  img[e2 + 5] = '1';
  for (int i = 0; i < 2; i++) {
    host->writeFile(2, "GLOBALS.DAT", img);
    layOut(kRoutineArea);
    attach();
    std::swap(m, ref);
    std::swap(host, refHost);
  }
  // A key under the entry out of order, then keys near it.
  for (int i = 1; i <= 130; i++) {
    value("^G(60)");
    value("^G(" + std::to_string(i) + ")");
    value("$O(^G(" + std::to_string(i) + ".5))");
  }
  for (int round = 0; round < 3; round++) {
    for (int i = 1; i <= 600; i += 1 + round) {
      value("^G(" + std::to_string(i) + ")");
      value("$O(^G(" + std::to_string(i) + "))");
    }
    for (int i = 10; i <= 120; i += 5) line("SET ^G(" + std::to_string(i) + ".5)=" + std::to_string(i));
  }
}

// Key order, compared with a plain subscript-by-subscript reference on
// subscripts long enough to be compared several bytes at a time.
TEST(KeyOrder, CompareKeysAgreesWithSubscriptOrder) {
  std::mt19937 rng(11);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  using Subs = std::vector<std::string>;
  auto encode = [](const Subs& subs) {
    std::vector<uint8_t> k{static_cast<uint8_t>(subs.size())};
    for (const std::string& s : subs) {
      k.push_back(static_cast<uint8_t>(s.size()));
      k.insert(k.end(), s.begin(), s.end());
    }
    return k;
  };
  auto reference = [](const Subs& a, const Subs& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;  // bytes as unsigned chars, a prefix first
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  };
  auto randomSubs = [&]() {
    Subs s(1 + pick(3));
    for (std::string& x : s) {
      x.assign(static_cast<size_t>(1 + pick(13)), 'm');
      for (char& c : x) c = static_cast<char>(pick(3) == 0 ? 'a' + pick(3) : 0xF0 + pick(3));
    }
    return s;
  };
  for (int n = 0; n < 20000; n++) {
    Subs a = randomSubs(), b = pick(4) == 0 ? a : randomSubs();
    if (pick(3) == 0 && !b.empty()) {  // the same but for one byte or one length
      b = a;
      std::string& x = b[static_cast<size_t>(pick(static_cast<int>(b.size())))];
      if (pick(2)) x[static_cast<size_t>(pick(static_cast<int>(x.size())))] ^= 0x81;
      else x.push_back('a');
    }
    std::vector<uint8_t> ka = encode(a), kb = encode(b);
    ASSERT_EQ(tessera::globals::compareKeys(ka.data(), kb.data()), reference(a, b)) << n;
    ASSERT_EQ(tessera::globals::compareKeys(kb.data(), ka.data()), reference(b, a)) << n;
  }
}

// The leads that block searches compare first never disagree with the
// keys' order: subscripts of every length around eight bytes, empty ones,
// bytes 0 (a key for $ORDER ends in one), first subscripts that are the
// same or differ only in length, keys that are prefixes of others.  The
// other key lies in a key buffer whose bytes past it are not zero.
TEST(KeyOrder, LeadComparisonsAgreeWithTheKeys) {
  namespace gl = tessera::globals;
  std::mt19937 rng(23);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const uint8_t bytes[] = {0x00, 0x01, 0x20, 'a', 'b', 0xF0, 0xFF};
  using Subs = std::vector<std::string>;
  auto randomSub = [&]() {
    std::string x(static_cast<size_t>(pick(13)), 'a');
    for (char& c : x) c = static_cast<char>(bytes[pick(7)]);
    return x;
  };
  auto randomSubs = [&]() {
    Subs s(static_cast<size_t>(pick(4)));
    for (std::string& x : s) x = randomSub();
    return s;
  };
  auto encode = [](const Subs& subs, uint8_t fill) {
    std::vector<uint8_t> k(gl::kKeyRoom, fill);
    size_t at = 0;
    k[at++] = static_cast<uint8_t>(subs.size());
    for (const std::string& x : subs) {
      k[at++] = static_cast<uint8_t>(x.size());
      for (char c : x) k[at++] = static_cast<uint8_t>(c);
    }
    return k;
  };
  auto sign = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
  for (int n = 0; n < 40000; n++) {
    Subs a = randomSubs(), b = randomSubs();
    switch (pick(4)) {
      case 0:  // the same first subscript
        if (!a.empty() && !b.empty()) b[0] = a[0];
        break;
      case 1:  // one byte or one subscript more or less
        b = a;
        if (!b.empty() && pick(2)) b.back().push_back(static_cast<char>(bytes[pick(7)]));
        else b.push_back(randomSub());
        break;
      case 2:
        b = a;
        break;
      default:
        break;
    }
    std::vector<uint8_t> ka = encode(a, 0x00), kb = encode(b, static_cast<uint8_t>(0x80 + pick(128)));
    int want = sign(gl::compareKeys(ka.data(), kb.data()));
    ASSERT_EQ(sign(gl::compareLead(gl::SearchKey(ka.data()), kb.data())), want) << n;
  }
}

// A search within a block finds the first entry not below the key, as a
// walk over the entries does, whatever the entries' subscripts.
TEST(KeyOrder, BlockSearchFindsWhatAWalkFinds) {
  namespace gl = tessera::globals;
  std::mt19937 rng(29);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  auto key = [&]() {
    std::vector<uint8_t> k{static_cast<uint8_t>(1 + pick(3))};
    for (int i = 0; i < k[0]; i++) {
      int len = 1 + pick(i == 0 ? 10 : 4);
      k.push_back(static_cast<uint8_t>(len));
      for (int j = 0; j < len; j++) k.push_back(static_cast<uint8_t>(pick(3) == 0 ? 0x30 + pick(2) : 0x41 + pick(2)));
    }
    return k;
  };
  auto less = [](const std::vector<uint8_t>& x, const std::vector<uint8_t>& y) {
    return gl::compareKeys(x.data(), y.data()) < 0;
  };
  for (int round = 0; round < 300; round++) {
    std::vector<std::vector<uint8_t>> keys;
    for (int i = 0, n = pick(50); i < n; i++) keys.push_back(key());
    std::sort(keys.begin(), keys.end(), less);
    keys.erase(std::unique(keys.begin(), keys.end(), [](const auto& x, const auto& y) {
      return gl::compareKeys(x.data(), y.data()) == 0;
    }), keys.end());
    uint8_t blk[768];
    const uint8_t name[] = {'G'};
    gl::initTreeBlock(blk, name, 1, gl::kKindData, 0);
    uint16_t off = gl::kTEntries;
    size_t used = 0;
    for (; used < keys.size(); used++) {
      const std::vector<uint8_t>& k = keys[used];
      uint16_t size = static_cast<uint16_t>(2 + k.size() + 2);
      if (off + size + 2 > gl::kTSibling) break;
      gl::put16(blk + off, size);
      std::memcpy(blk + off + 2, k.data(), k.size());
      blk[off + 2 + k.size()] = 2;  // an empty string
      blk[off + 3 + k.size()] = 0;
      off = static_cast<uint16_t>(off + size);
    }
    gl::finishBlock(blk, static_cast<uint8_t>(used));
    ASSERT_EQ(gl::treeBlockFault(blk), nullptr);
    for (int probe = 0; probe < 40; probe++) {
      std::vector<uint8_t> k = pick(3) == 0 && used > 0 ? keys[static_cast<size_t>(pick(static_cast<int>(used)))] : key();
      if (pick(4) == 0) {  // as $ORDER asks: a byte 0 after the last subscript
        k.push_back(0);
        size_t last = 1;
        for (int i = 0; i + 1 < k[0]; i++) last += 1 + k[last];
        ++k[last];
      }
      size_t want = 0;
      while (want < used && gl::compareKeys(keys[want].data(), k.data()) < 0) want++;
      gl::Pos p;
      uint16_t prev = 0;
      gl::searchBlock(blk, k.data(), p, &prev);
      ASSERT_EQ(p.index, want) << round << "/" << probe;
      ASSERT_EQ(p.off, gl::entryOffset(blk, p.index)) << round << "/" << probe;
      int cmp = want < used ? gl::compareKeys(k.data(), keys[want].data()) : 1;
      ASSERT_EQ(p.cmp < 0 ? -1 : (p.cmp > 0 ? 1 : 0), cmp < 0 ? -1 : (cmp > 0 ? 1 : 0)) << round << "/" << probe;
      // The entry before, when the search passed it (0: not known).
      if (p.index > 0 && prev != 0) {
        ASSERT_EQ(prev, gl::entryOffset(blk, p.index - 1));
      }
    }
  }
}

}  // namespace
}  // namespace gtest_globals
