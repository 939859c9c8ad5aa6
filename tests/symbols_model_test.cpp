// The local symbol table held against a model: thousands of random SETs
// (strings of every length, integers, fractions, decimals, the empty
// string), KILLs of nodes and subtrees, exclusive KILLs, $ORDER walks and
// $DATA and fetch probes.  After every step the table holds exactly the
// model's nodes in the model's order, and the whole pool is sound.  Small
// pools and a small routine area make error 31 happen again and again; it
// must leave every variable as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/config_block.h"
#include "core/startup.h"
#include "host/test_host.h"
#include "support/pool_check.h"
#include "variables/subscripts.h"
#include "variables/symbols.h"
#include "variables_fixture.h"

namespace {

using namespace tessera;

// ---------------------------------------------------------------- the model

// A subscript value; the model refers to it by its rank in collation order.
struct Sub {
  std::string text;
  bool number;
  double value;
};

// The subscripts used, sorted into M collation: canonic numbers by value,
// then strings by character code.
std::vector<Sub> makeSubs() {
  std::vector<Sub> s;
  for (const char* t : {"-20", "-10", "-2", "-1.5", "-1", "-.5", "0", ".5", "1", "1.25", "2", "10", "99",
                        "123456789012"})
    s.push_back({t, true, std::stod(t)});
  for (std::string t : std::initializer_list<std::string>{" ", "!", "-", "-0", "--1", "01", "1.50", "1E2", "1234567890123", "A", "AB", "B", "a",
                        "a\"b", "z~", std::string(40, 'L')})
    s.push_back({t, false, 0});
  std::sort(s.begin(), s.end(), [](const Sub& a, const Sub& b) {
    if (a.number != b.number) return a.number;
    return a.number ? a.value < b.value : a.text < b.text;
  });
  return s;
}

// Variable names: the name the table keeps, and how it may be written.
struct Name {
  std::string kept;
  std::string written;
};
const Name kNames[] = {{"A", "A"},   {"AB", "AB"}, {"B", "B"},   {"X", "X"},
                       {"XY", "XY"}, {"%", "%"},   {"%Z", "%Z"}, {"LONGNAME", "LONGNAMEXYZ"},
                       {"x", "x"}};

using Key = std::pair<std::string, std::vector<int>>;  // name, subscript ranks

// True when `node` is `k` or one of its descendants.
bool under(const Key& node, const Key& k) {
  return node.first == k.first && node.second.size() >= k.second.size() &&
         std::equal(k.second.begin(), k.second.end(), node.second.begin());
}

// The local variables as they should be.  A std::map over (name, ranks)
// orders keys exactly as M collation does: names by code with a prefix
// first, then subscripts rank by rank, a node right before its descendants.
struct Model {
  std::map<Key, std::string> nodes;

  void kill(const Key& k) {
    for (auto it = nodes.begin(); it != nodes.end();) it = under(it->first, k) ? nodes.erase(it) : std::next(it);
  }
  // KILL (names): every other name goes; when none of them has nodes, all go.
  void killExcept(const std::vector<std::string>& keep) {
    auto kept = [&](const std::string& n) { return std::find(keep.begin(), keep.end(), n) != keep.end(); };
    bool any = std::any_of(nodes.begin(), nodes.end(), [&](auto& n) { return kept(n.first.first); });
    for (auto it = nodes.begin(); it != nodes.end();) it = any && kept(it->first.first) ? std::next(it) : nodes.erase(it);
  }
  int data(const Key& k) const {
    int d = nodes.count(k) ? 1 : 0;
    for (auto& [n, v] : nodes)
      if (n.second.size() > k.second.size() && under(n, k)) return d + 10;
    return d;
  }
  // The rank of the next subscript after `last` (-1: from the start) below
  // `parent`, or -1.
  int order(const Key& parent, int last) const {
    size_t d = parent.second.size();
    for (auto& [n, v] : nodes)
      if (n.second.size() > d && under(n, parent) && n.second[d] > last) return n.second[d];
    return -1;
  }
};

// Random keys, values and the M text for them.
class Generator {
 public:
  std::vector<Sub> subs = makeSubs();
  std::unordered_map<std::string, int> rankOf;
  std::mt19937 rng;

  explicit Generator(uint32_t seed) : rng(seed) {
    for (size_t i = 0; i < subs.size(); ++i) rankOf[subs[i].text] = static_cast<int>(i);
  }

  int below(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }

  Key randomKey() {
    const Name& n = kNames[below(static_cast<int>(std::size(kNames)))];
    int r = below(10);
    int depth = r < 1 ? 0 : r < 5 ? 1 : r < 8 ? 2 : 3;
    Key k{n.kept, {}};
    for (int i = 0; i < depth; ++i) k.second.push_back(below(static_cast<int>(subs.size())));
    return k;
  }
  // An existing node unless a new key is asked for
  // (percent chance); an ancestor with `up` percent chance.
  Key someKey(const Model& model, int fresh = 30, int up = 10) {
    if (model.nodes.empty() || below(100) < fresh) return randomKey();
    auto it = std::next(model.nodes.begin(), below(static_cast<int>(model.nodes.size())));
    Key k = it->first;
    if (below(100) < up && !k.second.empty()) k.second.resize(static_cast<size_t>(below(static_cast<int>(k.second.size()))));
    return k;
  }

  static std::string quoted(const std::string& s) {
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  }
  std::string nameText(const std::string& kept) {
    for (const Name& n : kNames)
      if (n.kept == kept) return below(2) ? n.written : n.kept;
    return kept;
  }
  // A subscript as written: a number as a literal or as its text in quotes.
  std::string subText(int rank) {
    const Sub& s = subs[static_cast<size_t>(rank)];
    return s.number && below(2) ? s.text : quoted(s.text);
  }
  // The reference text; `extra` is appended as a further subscript's text.
  std::string ref(const Key& k, const std::string& extra = "") {
    std::string t = nameText(k.first);
    std::vector<std::string> parts;
    for (int r : k.second) parts.push_back(subText(r));
    if (!extra.empty()) parts.push_back(extra);
    if (parts.empty()) return t;
    t += "(";
    for (size_t i = 0; i < parts.size(); ++i) t += (i ? "," : "") + parts[i];
    return t + ")";
  }
  // The names an exclusive KILL keeps: most of them, now and then one.
  std::vector<std::string> keepList() {
    std::vector<std::string> keep;
    bool few = below(4) == 0;
    for (const Name& n : kNames)
      if (below(10) < (few ? 1 : 8)) keep.push_back(n.kept);
    if (keep.empty()) keep.push_back(kNames[below(static_cast<int>(std::size(kNames)))].kept);
    return keep;
  }
  std::string exclusiveKill(const std::vector<std::string>& keep) {
    std::string t = "K (";
    for (size_t i = 0; i < keep.size(); ++i) t += (i ? "," : "") + nameText(keep[i]);
    return t + ")";
  }
  // A value expression of one of the five kinds of stored value.
  std::string valueExpr() {
    switch (below(9)) {
      case 0: return "\"\"";
      case 1: {
        std::string s;
        for (int i = below(30) + 1; i > 0; --i) s += static_cast<char>('a' + below(26));
        return quoted(s);
      }
      case 2: return "$J(\"v\"," + std::to_string(40 + below(211)) + ")";
      case 3: return std::to_string(below(200001) - 100000);
      case 4: return std::to_string(below(2000001) - 1000000) + "+0";
      case 5: return std::to_string(below(999)) + "." + std::to_string(1 + below(99));
      case 6: return std::to_string(1 + below(50)) + "/" + std::to_string(3 + below(40));
      case 7: return std::to_string(1 + below(9)) + "E" + std::to_string(below(6));
      default: return "-." + std::to_string(1 + below(9999));
    }
  }
};

// ---------------------------------------------------------------- the table

// The nodes in the symbol index, decoded: names, subscript ranks (-1 for a
// subscript the model does not know) and values as text.
std::vector<std::pair<Key, std::string>> tableNodes(Machine& m, const Generator& g) {
  std::vector<std::pair<Key, std::string>> out;
  for (uint16_t s = m.sym.indexStart; s < m.routineEndTag; s = static_cast<uint16_t>(s + 2)) {
    uint16_t key = symKey(m, s);
    uint8_t count = m.mem[key] & static_cast<uint8_t>(~kMarkBit);
    uint8_t nameLen = m.mem[key + 1];
    Key k{std::string(reinterpret_cast<const char*>(m.mem + key + 2), nameLen), {}};
    const uint8_t* p = m.mem + key + 2 + nameLen;
    for (int i = 0; i < count; ++i) {
      uint8_t text[2 * 255 + 2];
      uint16_t n = decodeSubscript(p + 1, p[0], text, false);
      auto it = g.rankOf.find(std::string(reinterpret_cast<const char*>(text), n));
      k.second.push_back(it == g.rankOf.end() ? -1 : it->second);
      p += 1 + p[0];
    }
    uint16_t base = m.vsp;
    pushStored(m, m.mem + symValue(m, s));
    toString(m);
    uint16_t start = topStart(m);
    out.emplace_back(k, std::string(reinterpret_cast<const char*>(m.mem + start), topLen(m)));
    m.vsp = base;
  }
  return out;
}

// "" when the table holds exactly the model's nodes, else the first
// difference.
std::string compareWithModel(Machine& m, const Generator& g, const Model& model) {
  auto table = tableNodes(m, g);
  auto show = [&](const Key& k) {
    std::string t = k.first + "(";
    for (int r : k.second) t += (r < 0 ? std::string("?") : g.subs[static_cast<size_t>(r)].text) + ",";
    return t + ")";
  };
  auto it = model.nodes.begin();
  for (size_t i = 0; i < table.size(); ++i, ++it) {
    if (it == model.nodes.end()) return "extra node " + show(table[i].first);
    if (table[i].first != it->first) return "node " + show(table[i].first) + " where the model has " + show(it->first);
    if (table[i].second != it->second)
      return show(it->first) + " holds \"" + table[i].second + "\", the model \"" + it->second + "\"";
  }
  if (it != model.nodes.end()) return "node " + show(it->first) + " missing";
  return "";
}

// ---------------------------------------------------------------- direct runs

struct Layout {
  const char* what;
  uint16_t routineSize;
  uint32_t poolBytes;  // free bytes of the pool at start; 0: the whole partition
  bool oldBytes;       // the free pool holds leftovers of earlier objects
  bool indexFull;      // error 31 comes from the index meeting the routine text
  bool largerChunk;    // some chunk gets a block larger than it asked for
};

class SymbolsModel : public vtest::VariablesTest, public ::testing::WithParamInterface<Layout> {
 protected:
  Generator g{20240601};
  Model model;
  std::map<std::string, std::string> valueText;  // value expression -> its text
  std::string line;                              // the step being run
  int errors31 = 0;

  void SetUp() override {
    const Layout& l = GetParam();
    uint32_t first = kRoutineArea + l.routineSize + 40u;
    layOut(l.routineSize, l.poolBytes ? static_cast<uint16_t>(first + l.poolBytes + 1) : kPartitionTop);
    if (l.oldBytes) {
      // Everything inside the one free block but its header: arbitrary bytes.
      std::mt19937 junk(7);
      for (uint32_t p = first + 7; p < m->top - 1u; ++p) m->mem[p] = static_cast<uint8_t>(junk());
    }
  }

  std::string valueOf(const std::string& expr) {
    auto it = valueText.find(expr);
    if (it != valueText.end()) return it->second;
    std::string v = eval(expr);
    EXPECT_EQ(v.rfind("error", 0), std::string::npos) << expr;
    return valueText[expr] = v;
  }

  // One SET; false when it ran into error 31.
  bool set(const Key& k) {
    std::string expr = g.valueExpr();
    std::string v = valueOf(expr);
    line = "S " + g.ref(k) + "=" + expr;
    int e = run(line);
    if (e == -1) {
      model.nodes[k] = v;
      return true;
    }
    EXPECT_EQ(e, kErrSymbols) << line;
    if (GetParam().indexFull)
      EXPECT_LE(storageFree(*m), 2) << line;
    else
      EXPECT_GT(storageFree(*m), 100) << line;
    ++errors31;
    return false;
  }

  void kill(const Key& k) {
    line = "K " + g.ref(k);
    ASSERT_EQ(run(line), -1) << line;
    model.kill(k);
  }

  void exclusiveKill() {
    std::vector<std::string> keep = g.keepList();
    line = g.exclusiveKill(keep);
    ASSERT_EQ(run(line), -1) << line;
    model.killExcept(keep);
  }

  // $ORDER from one subscript, or a whole level walked from "".
  void order(const Key& parent) {
    int last = g.below(3) == 0 ? -1 : g.below(static_cast<int>(g.subs.size()));
    bool walk = g.below(3) == 0;
    if (walk) last = -1;
    for (int steps = 0; steps <= static_cast<int>(g.subs.size()); ++steps) {
      line = "$O(" + g.ref(parent, last < 0 ? "\"\"" : g.subText(last)) + ")";
      int want = model.order(parent, last);
      ASSERT_EQ(eval(line), want < 0 ? "" : g.subs[static_cast<size_t>(want)].text) << line;
      if (!walk || want < 0) return;
      last = want;
    }
  }

  void probe(const Key& k) {
    line = "$D(" + g.ref(k) + ")";
    ASSERT_EQ(eval(line), std::to_string(model.data(k))) << line;
    auto it = model.nodes.find(k);
    line = g.ref(k);
    ASSERT_EQ(eval(line), it == model.nodes.end() ? "error 3" : it->second) << line;
  }
};

TEST_P(SymbolsModel, RandomStepsKeepTheTableEqualToTheModel) {
  const int kSteps = 4000;
  bool draining = false;
  size_t maxNodes = 0;
  bool largerChunk = false;
  int drainUntil = 0;
  for (int step = 0; step < kSteps; ++step) {
    // Fill until the storage runs out, then kill for a while.
    if (draining && step >= drainUntil) draining = false;
    int r = g.below(1000);
    if (r < (draining ? 250 : 750)) {
      if (!set(g.someKey(model, 50)) && !draining) {
        draining = true;
        drainUntil = step + 40;
      }
    } else if (r < (draining ? 750 : 780)) {
      kill(draining ? g.someKey(model, 5, 30) : g.someKey(model, 10, 0));
    } else if (r < 870) {
      Key k = g.someKey(model);
      if (k.second.size() > 2) k.second.resize(2);
      order(k);
    } else if (r < 990) {
      probe(g.someKey(model));
    } else if (!draining) {
      continue;
    } else if (r < 998) {
      exclusiveKill();
    } else {
      line = "K";
      ASSERT_EQ(run(line), -1);
      model.nodes.clear();
    }
    if (HasFatalFailure()) return;
    maxNodes = std::max(maxNodes, model.nodes.size());
    for (uint16_t l = m->word(m->objectHead); l != m->objectHead; l = m->word(l))
      largerChunk |= m->mem[l + 4] == 'S' && m->word(static_cast<uint16_t>(l - 2)) > kChunkData + kObjectOverhead;
    ASSERT_EQ(tessera::testing::checkPool(*m), "") << "after step " << step << ": " << line;
    ASSERT_EQ(compareWithModel(*m, g, model), "") << "after step " << step << ": " << line;
  }
  EXPECT_GE(errors31, 2) << "the storage hardly ran out; most nodes: " << maxNodes;
  EXPECT_EQ(largerChunk, GetParam().largerChunk);
  // Killing everything returns every chunk: the pool is as it was at start.
  ASSERT_EQ(run("K"), -1);
  EXPECT_EQ(objects('S'), 0);
  EXPECT_EQ(m->sym.count, 0);
  EXPECT_EQ(tessera::testing::checkPool(*m), "");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SymbolsModel,
    ::testing::Values(
        // Six chunks split off the free block, then a seventh that takes the
        // rest of it whole (1040 bytes for its 1034), on reused memory.
        Layout{"last chunk takes a larger block", 8192, 6 * 1034 + 1040, true, false, true},
        Layout{"twelve chunks", 8192, 12 * 1034 + 300, false, false, false},
        // A routine area of 500 bytes: the index meets the routine text long
        // before the pool runs out.
        Layout{"small routine area", 500, 0, true, true, false}),
    [](const ::testing::TestParamInfo<Layout>& i) {
      std::string n;
      for (const char* c = i.param.what; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return n;
    });

// ---------------------------------------------------------------- M lines

// The same kind of steps typed at the prompt of the whole interpreter: each
// probe writes its result between [ and ], which the echo of the typed line
// never shows ($C(91) and $C(93)).  Then a loop runs the pool out with error
// 31, after which every variable is still there.
TEST(SymbolsModelSession, TypedStepsAndAFullPool) {
  Generator g(99);
  Model model;
  std::string keys;
  std::vector<std::string> expected;
  std::map<std::string, std::string> valueText;
  size_t mostNodes = 0;
  {
    // Value texts come from a machine of their own.
    struct Values : vtest::VariablesTest {
      void TestBody() override {}
      void init() { SetUp(); }
      std::string of(const std::string& e) { return eval(e); }
    } values;
    values.init();
    for (int step = 0; step < 2500; ++step) {
      int r = g.below(100);
      if (r < 60) {
        Key k = g.someKey(model, 50);
        std::string expr = g.valueExpr();
        if (!valueText.count(expr)) valueText[expr] = values.of(expr);
        keys += "S " + g.ref(k) + "=" + expr + "\n";
        model.nodes[k] = valueText[expr];
      } else if (r < 66) {
        Key k = g.someKey(model, 10, 10);
        keys += "K " + g.ref(k) + "\n";
        model.kill(k);
      } else if (r < 84) {
        Key k = g.someKey(model);
        if (k.second.size() > 2) k.second.resize(2);
        int last = g.below(2) ? -1 : g.below(static_cast<int>(g.subs.size()));
        keys += "W $C(91),$O(" + g.ref(k, last < 0 ? "\"\"" : g.subText(last)) + "),$C(93)\n";
        int want = model.order(k, last);
        expected.push_back(want < 0 ? "" : g.subs[static_cast<size_t>(want)].text);
      } else if (r < 99) {
        Key k = g.someKey(model);
        keys += "W $C(91),$D(" + g.ref(k) + "),$C(93)\n";
        expected.push_back(std::to_string(model.data(k)));
      } else {
        std::vector<std::string> keep = g.keepList();
        keys += g.exclusiveKill(keep) + "\n";
        model.killExcept(keep);
      }
      mostNodes = std::max(mostNodes, model.nodes.size());
    }
  }
  // Fill the pool with 200-character values until error 31.
  keys += "F I=1:1:100000 S FILL(I)=$J(\"\",200)\n";
  keys += "W $C(91),$D(FILL(I-1)),$D(FILL(I)),$C(93)\n";
  expected.push_back("10");
  keys += "K FILL\nW $C(91),$D(FILL),$C(93)\n";
  expected.push_back("0");

  TestHost host;
  host.type(keys);
  uint8_t cfg[kConfigSize];
  std::memcpy(cfg, builtinConfig(), kConfigSize);
  cfg[kCfgStartupFlag] = 0;
  auto m = std::make_unique<Machine>();
  runInterpreter(*m, host, cfg);

  std::vector<std::string> got;
  for (size_t p = host.out.find('['); p != std::string::npos; p = host.out.find('[', p + 1)) {
    size_t e = host.out.find(']', p);
    if (e == std::string::npos) break;
    got.push_back(host.out.substr(p + 1, e - p - 1));
  }
  ASSERT_EQ(got.size(), expected.size()) << host.out.substr(host.out.size() > 3000 ? host.out.size() - 3000 : 0);
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "probe " << i;
  EXPECT_NE(host.out.find("ERR: 31"), std::string::npos) << "the pool never ran out";
  EXPECT_EQ(std::count(host.out.begin(), host.out.end(), '*'), 1) << "one error report only";
  EXPECT_EQ(tessera::testing::checkPool(*m), "");
  // The loop variable I is the one name outside the model.
  model.nodes[Key{"I", {}}] = "";
  auto table = tableNodes(*m, g);
  auto i = std::find_if(table.begin(), table.end(), [](auto& n) { return n.first.first == "I"; });
  ASSERT_NE(i, table.end());
  model.nodes[Key{"I", {}}] = i->second;
  EXPECT_EQ(compareWithModel(*m, g, model), "");
  EXPECT_GT(mostNodes, 100u);
}

}  // namespace
