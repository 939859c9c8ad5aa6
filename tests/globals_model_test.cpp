// A small global file worked hard at random: stores of every kind of key
// and value into several globals, kills of nodes, subtrees and whole
// globals, and the file closed and opened again, also by a new machine.
// After every batch what the functions show equals a model, and the file
// (live through the cache, and on disk after a close) is sound with every
// block accounted for.  The file is small, so that it fills up: stores then
// raise error 50 after storing, and stores that find no free block fail
// with error 50 and change nothing; KILLs in a full file still work.  Two
// fixed cases show a store refused for want of blocks and a separator
// raised over keys stored below an index block's first entry.
#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "globals_fixture.h"

namespace gtest_globals {
namespace {

// A subscript of the model: a canonic number (its value times 1000) or a
// string; numbers collate first, by value, then strings by their bytes.
struct Sub {
  bool num = true;
  int64_t n = 0;
  std::string s;
  bool operator<(const Sub& o) const {
    if (num != o.num) return num;
    return num ? n < o.n : s < o.s;
  }
  bool operator==(const Sub& o) const { return num == o.num && (num ? n == o.n : s == o.s); }
};
using Subs = std::vector<Sub>;

// The canonic text of a number kept as its value times 1000.
std::string numberText(int64_t n) {
  if (n == 0) return "0";
  uint64_t a = n < 0 ? static_cast<uint64_t>(-n) : static_cast<uint64_t>(n);
  std::string t = n < 0 ? "-" : "";
  if (a / 1000) t += std::to_string(a / 1000);
  if (a % 1000) {
    std::string f = std::to_string(a % 1000);
    f = std::string(3 - f.size(), '0') + f;
    while (f.back() == '0') f.pop_back();
    t += "." + f;
  }
  return t;
}

std::string quoteText(const std::string& s) {
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// A subscript as $ORDER gives it, and as $ZORDER and a reference write it.
std::string subText(const Sub& x) { return x.num ? numberText(x.n) : x.s; }
std::string subLiteral(const Sub& x) { return x.num ? numberText(x.n) : quoteText(x.s); }

std::string refText(const std::string& name, const Subs& subs) {
  std::string r = "^" + name;
  for (size_t i = 0; i < subs.size(); i++) r += (i ? "," : "(") + subLiteral(subs[i]);
  return subs.empty() ? r : r + ")";
}

// The key size of a reference: 3 bytes, then a length byte and the encoded
// subscript each (a number: exponent byte and its text without the sign).
size_t keySize(const Subs& subs) {
  size_t size = 3;
  for (const Sub& x : subs) {
    std::string t = subText(x);
    size += 1 + (x.num ? 1 + t.size() - (t[0] == '-') : t.size());
  }
  return size;
}

// True when a text is a canonic number, which as a subscript is that number.
bool looksCanonic(const std::string& t) {
  if (t == "0") return true;
  size_t i = t[0] == '-' ? 1 : 0, ints = 0;
  while (i < t.size() && isdigit(static_cast<unsigned char>(t[i]))) i++, ints++;
  if (ints > 12 || (ints > 0 && t[t[0] == '-' ? 1 : 0] == '0')) return false;
  if (i == t.size()) return ints > 0;
  if (t[i] != '.' || i + 1 == t.size() || t.back() == '0') return false;
  for (i++; i < t.size(); i++)
    if (!isdigit(static_cast<unsigned char>(t[i]))) return false;
  return true;
}

bool isPrefix(const Subs& pre, const Subs& k) {
  return pre.size() <= k.size() && std::equal(pre.begin(), pre.end(), k.begin());
}

using Nodes = std::map<Subs, std::string>;

const std::vector<std::string> kNames = {"A", "BB", "%G", "LONGNAME", "Z9"};

// The machine's view is compared with this after every batch.
class ModelTest : public GlobalsTest {
 protected:
  uint16_t fileBlocks = 0;
  std::mt19937 rng;
  std::map<std::string, Nodes> model;
  int step = 0;
  // What the run went through, so that it is known to have covered it.
  int storedWith50 = 0, failedStores = 0, keyTooLong = 0, reopenedMachines = 0, maxDepth = 0;
  int depthDrops = 0;
  std::map<std::string, int> lastDepth;
  std::vector<std::string> names = kNames;  // the globals worked on

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  bool chance(int percent) { return pick(0, 99) < percent; }

  // --- random keys and values ---------------------------------------------

  Sub randomNumber() {
    Sub x;
    switch (pick(0, 5)) {
      case 0: x.n = pick(-20, 200) * 1000LL; break;
      case 1: x.n = pick(-40, 40) * 250LL; break;
      case 2: x.n = pick(-999, 999); break;  // below 1 in size: .5, -.125
      case 3: x.n = (static_cast<int64_t>(pick(100000, 999999)) * 1000000 + pick(0, 999999)) * 1000; break;
      case 4: x.n = static_cast<int64_t>(pick(-99999, 99999)) * 1000 + pick(0, 999); break;
      default: x.n = pick(0, 30) * 1000LL; break;
    }
    return x;
  }

  Sub randomString() {
    static const std::string chars = "abcxyzKLM019 ,()\"-.~^_";
    static const std::vector<std::string> lookAlikes = {"01", "1.0", "-0", "1E2", " 1", "+1", "1.", ".", "-", "007"};
    Sub x;
    x.num = false;
    switch (pick(0, 4)) {
      case 0: x.s = "k" + std::to_string(pick(0, 60)); break;
      case 1: x.s = lookAlikes[pick(0, static_cast<int>(lookAlikes.size()) - 1)]; break;
      case 2: x.s = std::string(static_cast<size_t>(pick(1, 45)), static_cast<char>('a' + pick(0, 3))); break;
      default:
        do {
          x.s.clear();
          for (int i = pick(1, 25); i > 0; i--) x.s += chars[pick(0, static_cast<int>(chars.size()) - 1)];
        } while (looksCanonic(x.s));
        break;
    }
    return x;
  }

  // A key within the size limit: up to four subscripts, mostly near the
  // keys already stored so that stores replace and kills find something.
  // Keys of ^LONGNAME start with a long string, so that its index blocks
  // hold few entries and its tree grows deep.
  Subs randomKey(const std::string& name) {
    Subs k;
    int depth = pick(0, 19) == 0 ? 0 : pick(1, 4);
    for (int i = 0; i < depth; i++) k.push_back(chance(55) ? randomNumber() : randomString());
    if (name == "LONGNAME" && depth > 0 && chance(80)) {
      k[0].num = false;
      k[0].s = std::string(static_cast<size_t>(pick(55, 75)), 'L') + std::to_string(pick(0, 400));
    }
    while (keySize(k) > 100) k.pop_back();
    return k;
  }

  const std::string& randomName() { return names[pick(0, static_cast<int>(names.size()) - 1)]; }

  // An existing node of the global (false when it has none).
  bool existingKey(const std::string& name, Subs& out) {
    const Nodes& nodes = model[name];
    if (nodes.empty()) return false;
    auto it = nodes.begin();
    std::advance(it, pick(0, static_cast<int>(nodes.size()) - 1));
    out = it->first;
    return true;
  }

  // A value expression and the text it stores; the step number keeps most
  // values apart from those stored before.
  std::pair<std::string, std::string> randomValue() {
    std::string id = std::to_string(step);
    switch (pick(0, 9)) {
      case 0: return {"\"\"", ""};
      case 1:
      case 2: {
        std::string v = "s" + id;
        for (int i = pick(0, 30); i > 0; i--) v += "ab\"c ,9"[pick(0, 6)];
        return {quoteText(v), v};
      }
      case 3: {
        int64_t n = (static_cast<int64_t>(step) * 1000 + pick(0, 999)) * (chance(50) ? -1 : 1);
        return {numberText(n), numberText(n)};
      }
      case 4: {
        int64_t v = static_cast<int64_t>(step) * 7 - pick(0, 50000);
        return {std::to_string(step) + "*7-" + std::to_string(step * 7 - v), std::to_string(v)};
      }
      default: {
        std::string tail = "t" + id;
        int pad = pick(60, 255 - static_cast<int>(tail.size()));
        return {"$J(\"\"," + std::to_string(pad) + ")_\"" + tail + "\"", std::string(static_cast<size_t>(pad), ' ') + tail};
      }
    }
  }

  // --- the operations ------------------------------------------------------

  // SET of one or two targets; models what the rules say was stored.
  void doSet() {
    struct Target {
      std::string name;
      Subs key;
      std::string expr, value;
    };
    std::vector<Target> targets;
    for (int t = 0, n = chance(15) ? 2 : 1; t < n; t++) {
      Target x;
      x.name = randomName();
      if (!chance(30) || !existingKey(x.name, x.key)) x.key = randomKey(x.name);
      std::tie(x.expr, x.value) = randomValue();
      if (n == 2 && x.value.empty()) std::tie(x.expr, x.value) = std::make_pair("\"e" + std::to_string(step) + "\"", "e" + std::to_string(step));
      if (t == 1 && x.name == targets[0].name && x.key == targets[0].key) break;
      targets.push_back(x);
    }
    std::string line = "SET ";
    for (size_t t = 0; t < targets.size(); t++) {
      std::string ref = refText(targets[t].name, targets[t].key);
      // A canonic number may also be written as a string: the same node.
      if (!targets[t].key.empty() && targets[t].key.back().num && chance(10)) {
        size_t cut = ref.rfind(subLiteral(targets[t].key.back()));
        ref = ref.substr(0, cut) + quoteText(numberText(targets[t].key.back().n)) + ")";
      }
      line += (t ? "," : "") + ref + "=" + targets[t].expr;
    }
    if (line.size() > 240) return;
    int before = freeCount();
    int rc = run(line);
    int after = freeCount();
    if (rc == -1) {
      for (const Target& x : targets) model[x.name][x.key] = x.value;
      ASSERT_GE(after, 7) << line;
      return;
    }
    ASSERT_EQ(rc, 50) << line;
    ASSERT_LT(after, 7) << line;
    // The targets stored come first; the SET stopped at the first one that
    // does not hold its value (error 50 after the one before it, or no block).
    size_t stored = 0;
    while (stored < targets.size() && eval(refText(targets[stored].name, targets[stored].key)) == targets[stored].value) {
      model[targets[stored].name][targets[stored].key] = targets[stored].value;
      stored++;
    }
    if (stored > 0) {
      storedWith50++;
    } else {
      // No block for the store: it failed before changing anything, and
      // only once fewer blocks remained than the error-50 reserve.
      failedStores++;
      ASSERT_LT(before, 7) << line;
      ASSERT_EQ(after, before) << line;
    }
  }

  // A key beyond the size limit: error 15 and nothing changes.
  void doLongKey() {
    Sub q, r;
    q.num = r.num = false;
    q.s = std::string(60, 'q');
    r.s = std::string(50, 'r');
    Subs k = {q, r};
    int before = freeCount();
    ASSERT_EQ(run("SET " + refText(randomName(), k) + "=1"), 15);
    ASSERT_EQ(freeCount(), before);
    keyTooLong++;
  }

  void modelKill(const std::string& name, const Subs& key) {
    Nodes& nodes = model[name];
    for (auto it = nodes.lower_bound(key); it != nodes.end() && isPrefix(key, it->first);) it = nodes.erase(it);
  }

  // KILL of a node, a subtree (an existing node's ancestor), a key that may
  // not be there, or a whole global.
  void doKill() {
    std::string name = randomName();
    Subs key;
    int kind = pick(0, 99);
    if (kind < 3) {
      key.clear();
    } else if (kind < 60 && existingKey(name, key)) {
      if (chance(40) && key.size() > 1) key.resize(static_cast<size_t>(pick(1, static_cast<int>(key.size()) - 1)));
    } else {
      key = randomKey(name);
      if (key.empty()) key.push_back(randomNumber());
    }
    ASSERT_EQ(run("KILL " + refText(name, key)), -1) << refText(name, key);
    if (key.empty()) {
      model[name].clear();
    } else {
      modelKill(name, key);
    }
  }

  void doStep(int setPercent) {
    step++;
    if (pick(0, 499) == 0) return doLongKey();
    if (chance(setPercent)) return doSet();
    doKill();
  }

  // --- the checks ------------------------------------------------------------

  // The checker finds no fault and every block is free, block 0, a
  // directory block or a block of a tree.
  void checkSound(const tessera::globals::CheckReport& rep, const char* where) {
    std::string faults;
    for (const std::string& f : rep.faults) faults += f + "\n";
    ASSERT_EQ(faults, "") << where << " at step " << step;
    uint32_t used = 1 + rep.dirBlocks;
    for (const auto& g : rep.globals) used += g.blocks;
    ASSERT_EQ(used + rep.freeCount, fileBlocks + 1u) << where << ": blocks lost at step " << step;
    for (const auto& g : rep.globals) {
      ASSERT_EQ(g.nodes, model[g.name].size()) << g.name;
      maxDepth = std::max(maxDepth, g.depth);
      if (g.depth < lastDepth[g.name] && g.depth > 0) depthDrops++;
      lastDepth[g.name] = g.depth;
    }
  }

  // Every node in order through $ZORDER, each with its value, and the top
  // node; $DATA of the global.
  void compareGlobal(const std::string& name) {
    const Nodes& nodes = model[name];
    auto it = nodes.begin();
    bool top = it != nodes.end() && it->first.empty();
    if (top) {
      ASSERT_EQ(eval("^" + name), it->second) << "^" << name;
      ++it;
    }
    int data = (top ? 1 : 0) + (it != nodes.end() ? 10 : 0);
    ASSERT_EQ(eval("$D(^" + name + ")"), std::to_string(data)) << "^" << name;
    std::string at = "^" + name + "(\"\")";
    for (; it != nodes.end(); ++it) {
      std::string ref = refText(name, it->first);
      ASSERT_EQ(eval("$ZO(" + at + ")"), ref) << "after " << at << " at step " << step;
      ASSERT_EQ(eval(ref), it->second) << ref;
      at = ref;
    }
    ASSERT_EQ(eval("$ZO(" + at + ")"), "") << "after " << at;
  }

  // The children of `parent` in order through $ORDER.
  void orderWalk(const std::string& name, const Subs& parent) {
    const Nodes& nodes = model[name];
    std::vector<Sub> want;
    for (auto it = nodes.upper_bound(parent); it != nodes.end() && isPrefix(parent, it->first); ++it)
      if (want.empty() || !(want.back() == it->first[parent.size()])) want.push_back(it->first[parent.size()]);
    std::string head = refText(name, parent);
    head = parent.empty() ? head + "(" : head.substr(0, head.size() - 1) + ",";
    std::string last = "\"\"";
    for (const Sub& x : want) {
      ASSERT_EQ(eval("$O(" + head + last + "))"), subText(x)) << head << last;
      last = subLiteral(x);
    }
    ASSERT_EQ(eval("$O(" + head + last + "))"), "") << head << last;
  }

  // $DATA of a node, one of its ancestors, a child it may not have, and a
  // key at random.
  void dataChecks(const std::string& name) {
    const Nodes& nodes = model[name];
    for (int i = 0; i < 6; i++) {
      Subs k;
      if (!existingKey(name, k) || i == 5) k = randomKey(name);
      if (i == 1 && !k.empty()) k.pop_back();
      if (i == 2) k.push_back(randomNumber());
      if (k.empty() || keySize(k) > 100) continue;
      auto it = nodes.lower_bound(k);
      int want = 0;
      if (it != nodes.end() && it->first == k) {
        want = 1;
        ++it;
      }
      if (it != nodes.end() && isPrefix(k, it->first)) want += 10;
      ASSERT_EQ(eval("$D(" + refText(name, k) + ")"), std::to_string(want)) << refText(name, k);
    }
  }

  void checkBatch() {
    for (const std::string& name : names) {
      compareGlobal(name);
      if (::testing::Test::HasFatalFailure()) return;
      orderWalk(name, {});
      Subs k;
      if (existingKey(name, k) && k.size() > 1) orderWalk(name, Subs(k.begin(), k.begin() + pick(1, static_cast<int>(k.size()) - 1)));
      dataChecks(name);
      if (::testing::Test::HasFatalFailure()) return;
    }
    tessera::globals::CheckReport rep = liveReport();
    checkSound(rep, "live");
    ASSERT_EQ(freeCount(), rep.freeCount);
  }

  // Closes the file as HALT does and checks it on disk; sometimes a new
  // machine with another partition layout carries on with it.
  void closeAndReopen() {
    ASSERT_EQ(closeFile(), -1);
    ASSERT_FALSE(m->gf.open);
    BytesSource disk(fileBytes());
    checkSound(tessera::globals::checkGlobalFile(disk), "on disk");
    if (chance(50)) {
      static const uint16_t layouts[] = {8192, 40000, 56000};
      layOut(layouts[pick(0, 2)]);
      attach();
      reopenedMachines++;
    }
  }

  // Runs steps with the given share of stores, checking every `batch`.
  void work(int steps, int setPercent, int batch) {
    for (int i = 1; i <= steps; i++) {
      doStep(setPercent);
      if (::testing::Test::HasFatalFailure()) return;
      if (i % batch == 0) {
        checkBatch();
        if (::testing::Test::HasFatalFailure()) return;
        if (chance(35)) closeAndReopen();
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }

  // Stores until the file is full: stores raise error 50 after storing,
  // then some find no block at all.
  void fillUp() {
    int failedBefore = failedStores;
    for (int i = 0; i < 6000 && failedStores < failedBefore + 3; i++) {
      doStep(97);
      if (::testing::Test::HasFatalFailure()) return;
      if (i % 250 == 249) checkBatch();
      if (::testing::Test::HasFatalFailure()) return;
    }
    ASSERT_GE(failedStores, failedBefore + 3) << "the file never filled up";
    checkBatch();
  }

  // KILLs whole globals until a good part of the file is free again.
  void freeUp() {
    std::vector<std::string> order = names;
    std::shuffle(order.begin(), order.end(), rng);
    for (const std::string& name : order) {
      if (freeCount() > fileBlocks / 2) break;
      ASSERT_EQ(run("KILL ^" + name), -1);
      model[name].clear();
    }
    checkBatch();
  }

  // Starts afresh on an empty file of `blocks` free blocks.
  void start(uint16_t blocks, uint32_t seed) {
    layOut(8192);
    attach();
    rng.seed(seed);
    step = 0;
    model.clear();
    lastDepth.clear();
    fileBlocks = blocks;
    makeFile(fileBlocks);
  }

  // Two globals, one with long keys, in a file kept full: stores while a
  // block is free, otherwise a KILL, after which the file must be sound.
  void fullFileKills(uint32_t seed) {
    start(90, seed);
    names = {"LONGNAME", "A"};
    for (int i = 1; i <= 3000; i++) {
      if (freeCount() > 0) {
        doStep(100);
      } else {
        doStep(0);
        if (!::testing::Test::HasFatalFailure()) checkSound(liveReport(), "after a kill");
      }
      if (::testing::Test::HasFatalFailure()) return;
      if (i % 500 == 0) checkBatch();
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

  // From an empty file of `blocks` free blocks: rounds of mixed work,
  // filling the file up, work in the full file, freeing and mostly kills;
  // at the end everything is killed and the file is empty again.
  void scenario(uint16_t blocks, uint32_t seed) {
    start(blocks, seed);
    for (int round = 0; round < 3; round++) {
      SCOPED_TRACE("round " + std::to_string(round));
      work(600, 70, 150);
      if (::testing::Test::HasFatalFailure()) return;
      fillUp();
      if (::testing::Test::HasFatalFailure()) return;
      work(300, 50, 100);  // stores and kills in a full file
      if (::testing::Test::HasFatalFailure()) return;
      freeUp();
      if (::testing::Test::HasFatalFailure()) return;
      work(500, 35, 125);  // mostly kills: blocks are removed and merged
      if (::testing::Test::HasFatalFailure()) return;
      closeAndReopen();
      if (::testing::Test::HasFatalFailure()) return;
    }
    // Everything killed, node by node where little is left, returns the
    // file to its empty state.
    for (const std::string& name : names) {
      if (model[name].size() < 200) {
        std::vector<Subs> keys;
        for (const auto& kv : model[name]) keys.push_back(kv.first);
        std::shuffle(keys.begin(), keys.end(), rng);
        for (const Subs& k : keys) {
          if (k.empty()) continue;
          ASSERT_EQ(run("KILL " + refText(name, k)), -1);
          model[name].erase(k);
        }
      }
      ASSERT_EQ(run("KILL ^" + name), -1);
      model[name].clear();
    }
    checkBatch();
    EXPECT_EQ(freeCount(), fileBlocks);
    ASSERT_EQ(closeFile(), -1);
    EXPECT_EQ(diskBlock(0)[0], 0xFF);  // no directory block
  }
};

// Keys of 91 characters: seven entries fill a data block or an index block.
std::string longKey(int n) {
  char num[8];
  std::snprintf(num, sizeof num, "%03d", n);
  return "^S(\"m" + std::string(num) + std::string(87, 'p') + "\")";
}

// An index block whose first child was removed keeps a separator below
// its new first entry; a key stored between the two goes into that child.
// When the index block splits later, its separator may be raised only to
// the lowest key below it, not to its first entry, or that key is lost.
TEST_F(GlobalsTest, RaisingASeparatorKeepsKeysStoredBelowTheFirstEntry) {
  makeFile(100);
  for (int n = 1; n <= 98; n++) ASSERT_EQ(run("SET " + longKey(n) + "=\"\""), -1) << n;
  auto rep = liveReport();
  ASSERT_EQ(rep.globals.size(), 1u);
  ASSERT_EQ(rep.globals[0].depth, 3);
  ASSERT_EQ(rep.globals[0].dataBlocks, 14u);  // two index blocks of seven
  for (int n = 50; n <= 56; n++) ASSERT_EQ(run("KILL " + longKey(n)), -1);  // the second's first child
  ASSERT_EQ(liveReport().globals[0].dataBlocks, 13u);
  ASSERT_EQ(run("KILL " + longKey(63)), -1);  // room in the next child
  ASSERT_EQ(run("SET " + longKey(53) + "=\"below\""), -1);
  for (int n = 99; n <= 112; n++) ASSERT_EQ(run("SET " + longKey(n) + "=\"\""), -1) << n;  // splits the index block
  EXPECT_EQ(liveFaults(), "");
  EXPECT_EQ(eval("$D(" + longKey(53) + ")_" + longKey(53)), "1below");
  EXPECT_EQ(liveReport().globals[0].dataBlocks, 15u);
}

// A store whose block has no room needs a split, and a split of the root
// also a new root: with fewer free blocks than that the store fails with
// error 50 before it changes anything, and the old value is kept.
TEST_F(GlobalsTest, AStoreWithoutTheBlocksItNeedsKeepsTheOldValue) {
  for (uint16_t blocks : {2, 3}) {
    SCOPED_TRACE(blocks);
    layOut(8192);
    attach();
    makeFile(blocks);  // the directory and the root take two
    for (int i = 1; i <= 10; i++) ASSERT_EQ(run("SET ^G(" + std::to_string(i) + ")=$J(" + std::to_string(i) + ",60)"), 50) << i;
    std::string before = eval("$ZC");
    EXPECT_EQ(before, std::to_string(blocks - 2));
    EXPECT_EQ(run("SET ^G(1)=$J(\"new\",130)"), 50);
    EXPECT_EQ(eval("(^G(1)=$J(1,60))_\",\"_$ZC"), "1," + before);
    EXPECT_EQ(liveFaults(), "");
    ASSERT_EQ(run("SET N=0,X=\"^G(\"\"\"\")\" FOR I=1:1 SET X=$ZO(@X) QUIT:X=\"\"  SET N=N+1"), -1);
    EXPECT_EQ(eval("N_\",\"_(^G(10)=$J(10,60))"), "10,1");
    // Room made in the block: the same store now fits and is made.
    ASSERT_EQ(run("KILL ^G(10)"), -1);
    EXPECT_EQ(run("SET ^G(1)=$J(\"new\",130)"), 50);
    EXPECT_EQ(eval("$L(^G(1))_\",\"_$ZC"), "130," + before);
    EXPECT_EQ(liveFaults(), "");
  }
}

// KILLs in a file without a free block: the merge and the separators it
// brings up to date may not split blocks that then find no block.  The
// seeds are ones whose runs meet a merge that would need a split.
TEST_F(ModelTest, KillsInAFullFileNeverRunOutOfBlocks) {
  for (uint32_t seed : {147u, 184u, 197u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    fullFileKills(seed);
    ASSERT_FALSE(HasFatalFailure());
  }
}

TEST_F(ModelTest, RandomWorkOnASmallFileAgreesWithTheModel) {
  struct Case {
    uint16_t blocks;
    uint32_t seed;
  } cases[] = {{150, 20240607}, {220, 77}, {300, 4242}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.blocks) + " blocks, seed " + std::to_string(c.seed));
    scenario(c.blocks, c.seed);
    ASSERT_FALSE(HasFatalFailure());
  }
  EXPECT_GT(storedWith50, 0);
  EXPECT_GT(failedStores, 0);
  EXPECT_GT(keyTooLong, 0);
  EXPECT_GT(reopenedMachines, 0);
  EXPECT_GE(maxDepth, 3);
  EXPECT_GT(depthDrops, 0);
}

}  // namespace
}  // namespace gtest_globals
