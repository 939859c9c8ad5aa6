// The local symbol table: symbol chunks, entries, the sorted index, the
// limits that raise error 31 and $STORAGE.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "variables/reference.h"
#include "variables/subscripts.h"
#include "variables/symbols.h"
#include "variables_fixture.h"

namespace {

using namespace tessera;

// Drives SET and KILL command lines through the fixture and checks what they leave in machine
// memory. Every local is an entry in a pool chunk plus a two-byte slot in an index that ends at
// routineEndTag and grows down towards the routine text. A store can therefore fail with
// kErrSymbols for lack of pool space or for lack of index room, and the tests provoke each
// separately. entryOf goes from a reference through the index to its entry; expectSorted checks
// the order that the search depends on.
class Symbols : public vtest::VariablesTest {
 protected:
  // Location of the entry of a local, found through the index, or 0.
  uint16_t entryOf(const std::string& ref) {
    // Parsing leaves the reference on the value stack, where symFind reads its key, so vsp is put
    // back only after the search.
    place(ref);
    uint16_t base = m->vsp;
    parseRef(*m);
    uint16_t key = refStartBelow(*m, m->vsp);
    bool found;
    uint16_t slot = symFind(*m, key, &found);
    m->vsp = base;
    return found ? m->word(slot) : 0;
  }

  // Checks that the index is in strictly ascending key order.
  void expectSorted() {
    // The s + 2 bound stops at the last pair, so an index of no or one entry passes without a
    // comparison.
    for (uint16_t s = m->sym.indexStart; s + 2 < m->routineEndTag; s += 2) {
      const uint8_t* a = m->mem + symKey(*m, s);
      const uint8_t* b = m->mem + symKey(*m, static_cast<uint16_t>(s + 2));
      // A key starts with its length byte, and the text to compare follows it. Strictly less also
      // rules out the same key being listed twice.
      ASSERT_LT(compareKeys(a + 1, a[0], b + 1, b[0]), 0) << "slot " << s;
    }
    EXPECT_EQ(m->sym.indexStart + 2u * m->sym.count, m->routineEndTag);
  }
};

TEST_F(Symbols, OneVariableTakesOneChunkAndGivesItBack) {
  uint32_t before = poolFreeBytes(*m);
  ASSERT_EQ(run("S ABC=1"), -1);
  EXPECT_EQ(objects('S'), 1);
  EXPECT_EQ(poolFreeBytes(*m), before - 1034);
  // The free count drops by the two bytes of the index slot, 8193 to 8191; the chunk itself comes
  // out of the pool and is not counted here.
  EXPECT_EQ(storageFree(*m), 8191);
  ASSERT_EQ(run("K ABC"), -1);
  EXPECT_EQ(objects('S'), 0);
  EXPECT_EQ(poolFreeBytes(*m), before);
  EXPECT_EQ(storageFree(*m), 8193);
  // With its last chunk gone, the rover must be back at the list head and not point into freed
  // memory.
  EXPECT_EQ(m->symRover, m->symFreeHead);
}

TEST_F(Symbols, AChunkHolds78NodesOf13Bytes) {
  // A three-character name and a one-digit value: 5 + 4 + 4 = 13 bytes.
  for (int i = 0; i < 78; ++i) ASSERT_EQ(run("S A" + std::to_string(10 + i) + "=1"), -1);
  EXPECT_EQ(objects('S'), 1);
  // The 79th node has the same 13-byte size, so only a lack of room in the first chunk can open a
  // second.
  ASSERT_EQ(run("S Z99=1"), -1);
  EXPECT_EQ(objects('S'), 2);
  EXPECT_EQ(m->sym.count, 79);
  expectSorted();
  // Killing all of them returns both chunks.
  ASSERT_EQ(run("K"), -1);
  EXPECT_EQ(objects('S'), 0);
  EXPECT_EQ(m->sym.count, 0);
  EXPECT_EQ(storageFree(*m), 8193);
}

TEST_F(Symbols, ReSettingKeepsOrMovesTheEntry) {
  ASSERT_EQ(run("S B=\"a long value\",A=1,C=3"), -1);
  uint16_t at = entryOf("B");
  ASSERT_EQ(run("S B=\"short\""), -1);
  EXPECT_EQ(entryOf("B"), at) << "a shorter value is rewritten in place";
  EXPECT_EQ(eval("B"), "short");
  ASSERT_EQ(run("S B=\"a value longer than the first one\""), -1);
  EXPECT_NE(entryOf("B"), at) << "a longer one moves to a new entry";
  EXPECT_EQ(eval("B"), "a value longer than the first one");
  // Reading the neighbours too shows that neither the rewrite nor the move wrote over their
  // entries.
  EXPECT_EQ(eval("A_B_C"), "1a value longer than the first one3");
  EXPECT_EQ(m->sym.count, 3);
  expectSorted();
}

TEST_F(Symbols, ValuesKeepTheirType) {
  ASSERT_EQ(run("S N=12.5,I=1+1,S=\"x\",D=1/3"), -1);
  uint16_t n = entryOf("N");
  // Type 1, then length 5, which counts the four characters of 12.5 and the closing byte holding
  // its one decimal. It lies 2 + 3 bytes into the entry, since the key of a one-letter name takes
  // three bytes.
  const uint8_t rec[] = {1, 5, '1', '2', '.', '5', 1};
  EXPECT_EQ(0, std::memcmp(m->mem + n + 2 + 3, rec, sizeof rec)) << "numeric text with its fraction count";
  EXPECT_EQ(m->mem[entryOf("I") + 2 + 3], kTypeBinary);
  EXPECT_EQ(m->mem[entryOf("S") + 2 + 3], kTypeString);
  EXPECT_EQ(eval("N_\"/\"_I_\"/\"_S"), "12.5/2/x");
  // Compared with the direct calculation, not a literal, so that storing the quotient must not
  // change its precision.
  EXPECT_EQ(eval("D*3"), eval("1/3*3"));
}

TEST_F(Symbols, RandomOrderStoresStayFoundAndSorted) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    // i % 17 - 8 runs from -8 to 8, which covers negative, zero and positive subscripts; the
    // second subscript keeps all names distinct.
    names.push_back("V(" + std::to_string(i % 17 - 8) + "," + std::to_string(i) + ")");
    names.push_back("V(\"s" + std::to_string(i) + "\")");
  }
  std::mt19937 rng(3);
  std::shuffle(names.begin(), names.end(), rng);
  // Each value is the node's position in the shuffled order, so a search that lands on the wrong
  // entry shows up as a wrong number.
  for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(run("S " + names[i] + "=" + std::to_string(i)), -1);
  expectSorted();
  for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(eval(names[i]), std::to_string(i)) << names[i];
  for (size_t i = 0; i < names.size(); i += 2) ASSERT_EQ(run("K " + names[i]), -1);
  expectSorted();
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(eval("$D(" + names[i] + ")"), i % 2 ? "1" : "0") << names[i];
  }
}

TEST_F(Symbols, WalksUpAndDownFindEveryNodeAndPlaceNewOnesNextToIt) {
  // Each search of A(i) starts at the slot found last for A(..): the same
  // node, the one after it or the one before it, or none of them.
  std::vector<int> up, down, zigzag, evensThenOdds;
  for (int i = 1; i <= 30; ++i) up.push_back(i);
  down.assign(up.rbegin(), up.rend());
  // Gives 1, 30, 2, 29 and so on to 15, 16: long jumps that shrink to neighbouring nodes.
  for (int i = 0; i < 15; ++i) zigzag.insert(zigzag.end(), {1 + i, 30 - i});
  for (int i = 30; i >= 2; i -= 2) evensThenOdds.push_back(i);
  for (int i = 29; i >= 1; i -= 2) evensThenOdds.push_back(i);
  const struct {
    const char* what;
    std::vector<int> order;
  } walks[] = {{"up", up}, {"down", down}, {"zigzag", zigzag}, {"evens, then odds, down", evensThenOdds}};
  for (const auto& w : walks) {
    SCOPED_TRACE(w.what);
    // %A sorts before A(..) and B after it, so a search running off either end of A meets another
    // variable. The two spaces let K stand without arguments.
    ASSERT_EQ(run("K  S %A=0,B=0"), -1);
    // 32 flags, because the neighbour checks reach from 0 to 31, one beyond each end of the nodes
    // stored.
    std::vector<bool> set(32, false);
    for (int i : w.order) {
      std::string node = "A(" + std::to_string(i) + ")";
      ASSERT_EQ(eval("$D(" + node + ")"), "0") << node;
      ASSERT_EQ(run("S " + node + "=" + std::to_string(i * 7)), -1);
      set[static_cast<size_t>(i)] = true;
      ASSERT_EQ(eval(node), std::to_string(i * 7));
      for (int j : {i - 1, i + 1}) {
        std::string near = "$D(A(" + std::to_string(j) + "))";
        ASSERT_EQ(eval(near), set[static_cast<size_t>(j)] ? "1" : "0") << near << " after " << node;
      }
    }
    expectSorted();
    EXPECT_EQ(m->sym.count, 32);
    for (const std::vector<int>* order : {&up, &down, &zigzag}) {
      for (int i : *order) ASSERT_EQ(eval("A(" + std::to_string(i) + ")"), std::to_string(i * 7)) << i;
    }
    EXPECT_EQ(eval("%A_B_$D(A(0))_$D(A(31))"), "0000");
  }
}

TEST_F(Symbols, AFullPoolRaises31AndLeavesTheOthersIntact) {
  // Values of 200 characters: five entries to a chunk.
  ASSERT_EQ(run("S V=$J(\"\",200)"), -1);
  int stored = 0;
  int error = -1;
  while (error == -1 && stored < 10000) {
    error = run("S X(" + std::to_string(stored) + ")=V");
    if (error == -1) ++stored;
  }
  EXPECT_EQ(error, kErrSymbols);
  // Both shortages raise the same error, so the room still left in the index tells which one this
  // was.
  EXPECT_GT(storageFree(*m), 2000) << "the pool ran out, not the index";
  EXPECT_EQ(eval("$D(X(" + std::to_string(stored) + "))"), "0");
  for (int i = 0; i < stored; i += 97) EXPECT_EQ(eval("$L(X(" + std::to_string(i) + "))"), "200");
  // A variable being replaced by a longer value keeps its old one.
  ASSERT_EQ(run("S X(0)=1"), -1);
  // 250 characters cannot fit the old entry, so a new one is needed. The old value survives only
  // if that space is found before the old entry is given up.
  EXPECT_EQ(run("S X(0)=V_$J(\"\",50)"), kErrSymbols);
  EXPECT_EQ(eval("X(0)"), "1");
  // KILL makes room again.
  ASSERT_EQ(run("K X(1),X(2),X(3),X(4),X(5),X(6),X(7),X(8),X(9),X(10)"), -1);
  EXPECT_EQ(run("S X(" + std::to_string(stored) + ")=V,X(0)=V_$J(\"\",50)"), -1);
  expectSorted();
}

TEST_F(Symbols, TheIndexMeetsTheRoutineText) {
  ASSERT_EQ(run("S A=1,B=2"), -1);
  // Routine text up to three bytes below the index: one more node fits.
  m->rt.textEnd = static_cast<uint16_t>(m->sym.indexStart - 3);
  // The free count is indexStart minus textEnd. One slot takes it from 3 to 1, and the next store
  // needs two bytes and fails.
  EXPECT_EQ(storageFree(*m), 3);
  EXPECT_EQ(run("S C=3"), -1);
  EXPECT_EQ(storageFree(*m), 1);
  EXPECT_EQ(run("S D=4"), kErrSymbols);
  // A longer value needs a new pool entry but reuses its index slot.
  EXPECT_EQ(run("S A=\"changed and longer\""), -1) << "existing nodes can still change";
  EXPECT_EQ(eval("A_B_C"), "changed and longer23");
  EXPECT_EQ(eval("$D(D)"), "0");
  EXPECT_EQ(m->sym.count, 3);
}

TEST_F(Symbols, StorageCountsTheRoutineAreaWhenACachedRoutineRuns) {
  ASSERT_EQ(run("S A=1"), -1);
  // The routine area holds a routine of 101 bytes; another one is current.
  m->rt.homeTextEnd = static_cast<uint16_t>(m->routineBuf + 100);
  m->rt.current = 0x9000;
  m->rt.textEnd = 0x9100;
  // 2 bytes for the slot of A and 100 for the routine in the area. The textEnd of the current
  // routine, 0x9100, must not enter the sum.
  EXPECT_EQ(storageFree(*m), 8193 - 2 - 100);
  EXPECT_EQ(run("S B=2"), -1);
}

}  // namespace
