// The short cuts of local variable access held against the general way: a
// subscript that is a plain local name (encoded from the stored value, not
// evaluated), the fetch that writes a value where its reference was, the
// $ORDER step that starts from the node itself, and the hints that guess
// where a name was last found.  Each must give what the general way gives,
// step aside where it cannot, and never trust a guess the table has moved
// away from.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "variables/reference.h"
#include "variables/symbols.h"
#include "variables_fixture.h"

namespace {

using namespace tessera;

class FastPaths : public vtest::VariablesTest {
 protected:
  // The bytes parseRef pushes for a reference, or "error N".
  std::string parsed(const std::string& ref) {
    place(ref);
    uint16_t base = m->vsp;
    try {
      parseRef(*m);
      std::string s(reinterpret_cast<const char*>(m->mem + base), m->vsp - base);
      m->vsp = base;
      EXPECT_EQ(m->cc, kClsEnd) << ref << ": text left over";
      return s;
    } catch (const MError& e) {
      m->vsp = base;
      return "error " + std::to_string(e.code);
    }
  }

  // Sets a variable with a command, which must succeed.
  void set(const std::string& assignment) { ASSERT_EQ(run("S " + assignment), -1) << assignment; }

  // The $ORDER walk of the first level of an array, as a list.
  std::vector<std::string> walk(const std::string& array) {
    std::vector<std::string> keys;
    set("%W=\"\"");
    for (;;) {
      set("%W=$O(" + array + "(%W))");
      std::string k = eval("%W");
      if (k.empty()) return keys;
      keys.push_back(k);
      if (keys.size() > 100) return keys;
    }
  }

  // Every name as the one subscript and as the second, read both ways.
  void check(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      EXPECT_EQ(parsed("A(" + n + ")"), parsed("A((" + n + "))")) << n;
      EXPECT_EQ(parsed("B(1," + n + ")"), parsed("B(1,(" + n + "))")) << n;
    }
  }
};

// A subscript written as a name and the same subscript written as an
// expression, (K), give the same key bytes or the same error, for values of
// every type: binary integers, numeric texts, strings that look like numbers
// and are not, decimals, the empty string and a control character.
TEST_F(FastPaths, ANameSubscriptEncodesAsItsEvaluatedValue) {
  const char* values[] = {
      "123",         "-7",          "0",           "2147483647",  "-2147483647-1", "1+1",
      "-5+2",        "1.5",         "-.5",         "\"0123\"",    "\"12\"",        "\"1.50\"",
      "\"abc\"",     "1E3",         "123456789012", "\"1234567890123\"", "99999999999*10", "1/3",
      "\"\"",        "$C(1)",       "\"-0\"",      "\"-\"",       "\"12a\"",       "\"999999999999\"",
      "-999999999999", "$J(\"\",250)", "+\"007\""};
  for (const char* v : values) {
    SCOPED_TRACE(v);
    set(std::string("K=") + v);
    for (const char* pair : {"A(K)|A((K))", "A(1,K)|A(1,(K))", "A(K,K)|A((K),(K))", "^G(K)|^G((K))",
                             "LONGNAMEX(K)|LONGNAMEX((K))"}) {
      std::string p(pair);
      std::string direct = p.substr(0, p.find('|')), general = p.substr(p.find('|') + 1);
      EXPECT_EQ(parsed(direct), parsed(general)) << direct;
      m->sym.emptySubscripts = 1;
      EXPECT_EQ(parsed(direct), parsed(general)) << direct << " with empty subscripts allowed";
      m->sym.emptySubscripts = 0;
    }
  }
}

// The subscript's variable name is read as any name is: long names by their
// first eight characters, "%" names, and an undefined name is error 3, or
// the empty string where undefined variables read as empty.
TEST_F(FastPaths, ANameSubscriptFindsItsVariableAsAnOperandWould) {
  set("LONGNAMEX=5,%=6,%Q=7,K9=8");
  EXPECT_EQ(parsed("A(LONGNAMEY)"), parsed("A(5)"));
  EXPECT_EQ(parsed("A(%)"), parsed("A(6)"));
  EXPECT_EQ(parsed("A(%Q,K9)"), parsed("A(7,8)"));
  EXPECT_EQ(parsed("A(UNDEF)"), "error 3");
  m->undefinedReadsEmpty = true;
  EXPECT_EQ(parsed("A(UNDEF)"), "error 47");
  m->sym.emptySubscripts = 1;
  EXPECT_EQ(parsed("A(UNDEF)"), parsed("A(\"\")"));
  m->sym.emptySubscripts = 0;
  m->undefinedReadsEmpty = false;
  // A name followed by anything but "," or ")" is an expression.
  EXPECT_EQ(parsed("A(K9+1)"), parsed("A(9)"));
  EXPECT_EQ(parsed("A(K9_1)"), parsed("A(81)"));
  EXPECT_EQ(parsed("A(K9 )"), "error " + std::to_string(kErrParen));
}

// References reached through indirection take the general way where a name
// indirection frame waits for them, and the short cuts inside the indirect
// text give the same nodes.
TEST_F(FastPaths, IndirectReferencesReachTheSameNodes) {
  set("K=5,X=\"A(K)\",Y=\"A\",Z=\"K\"");
  set("@X=1");
  EXPECT_EQ(eval("$D(A(5))"), "1");
  set("@Y@(K,K)=2");
  EXPECT_EQ(eval("A(5,5)"), "2");
  EXPECT_EQ(eval("$D(A(@Z))"), "11");
  EXPECT_EQ(eval("@X+@Y@(K,K)"), "3");
  EXPECT_EQ(eval("$O(@X)"), "");
  EXPECT_EQ(eval("$O(A(@Z,\"\"))"), "5");
  ASSERT_EQ(run("K @X"), -1);
  EXPECT_EQ(eval("$D(A(5))"), "0");
}

// With the stack nearly full the subscript is left to the evaluator: for
// every amount of room the reference is either built right or refused with
// error 1, and more room never turns a success into an error.
TEST_F(FastPaths, ANameSubscriptNearAFullStackBehavesAsTheEvaluator) {
  set("K=$J(\"x\",40)");
  std::string want = parsed("A(K)");
  ASSERT_EQ(want.size(), 3u + 1 + 40 + 2);
  uint16_t base = m->vsp;
  bool succeeded = false;
  for (int room = 0; room < 800; ++room) {
    m->msp = static_cast<uint16_t>(base + room);
    std::string got = parsed("A(K)");
    if (got == want) {
      succeeded = true;
    } else {
      ASSERT_EQ(got, "error 1") << "room " << room;
      ASSERT_FALSE(succeeded) << "room " << room << " fails after a smaller room worked";
    }
  }
  EXPECT_TRUE(succeeded);
  m->msp = kStackEnd;
}

// The fetch of a subscripted local writes the value where the reference
// was, with the stack check of a push above the reference: a value of 200
// characters needs exactly 202 bytes above the reference's end.
TEST_F(FastPaths, AFetchNeedsTheRoomItNeededWhenPushedAboveTheReference) {
  set("A(1)=$J(\"v\",200)");
  uint16_t base = m->vsp;
  const uint16_t end = static_cast<uint16_t>(base + 8);  // 1 1 "A" 2 11 "1", length word
  for (int room : {201, 202, 203}) {
    SCOPED_TRACE(room);
    m->msp = static_cast<uint16_t>(end + room);
    place("A(1)");
    int err = -1;
    try {
      pushVariableValue(*m);
    } catch (const MError& e) {
      err = e.code;
    }
    if (room < 202) {
      EXPECT_EQ(err, kErrStack);
    } else {
      ASSERT_EQ(err, -1);
      EXPECT_EQ(m->vsp, base + 202);
      EXPECT_EQ(topType(*m), kTypeString);
      EXPECT_EQ(topLen(*m), 200);
      EXPECT_EQ(m->mem[base + 199], 'v');
    }
    m->vsp = base;
  }
  m->msp = kStackEnd;
  // An undefined node still takes the general way: error 3, or empty.
  EXPECT_EQ(eval("A(2)"), "error 3");
  m->undefinedReadsEmpty = true;
  EXPECT_EQ(eval("A(2)"), "");
}

// $ORDER from a node with descendants, from a key that is no node but has
// descendants, from the empty string and from the last node; the walk sees
// nodes set and killed between its steps.
TEST_F(FastPaths, OrderStepsOverSubtreesAndSeesEveryChange) {
  set("A(1)=1,A(1,1)=1,A(1,2)=1,A(1,2,3)=1,A(2)=2,A(3,1)=3,A(5)=5,B(1)=1");
  EXPECT_EQ(eval("$O(A(1))"), "2");
  EXPECT_EQ(eval("$O(A(3))"), "5");   // A(3) is no node, A(3,1) is
  EXPECT_EQ(eval("$O(A(2.5))"), "3");
  EXPECT_EQ(eval("$O(A(1,1))"), "2");  // A(1,2) has a descendant
  EXPECT_EQ(eval("$O(A(1,2))"), "");
  EXPECT_EQ(eval("$O(A(5))"), "");
  EXPECT_EQ(eval("$O(A(\"\"))"), "1");
  EXPECT_EQ(eval("$O(B(\"\"))"), "1");
  EXPECT_EQ(eval("$O(A(\"x\"))"), "");
  EXPECT_EQ(walk("A"), (std::vector<std::string>{"1", "2", "3", "5"}));
  // A subtree larger than one step: the search after the subtree.
  for (int i = 1; i <= 40; ++i) set("A(2," + std::to_string(i) + ")=" + std::to_string(i));
  EXPECT_EQ(eval("$O(A(2))"), "3");
  EXPECT_EQ(eval("$O(A(1.5))"), "2");
  // Changes between the steps of a walk.
  set("K=$O(A(\"\"))");
  EXPECT_EQ(eval("K"), "1");
  set("A(1.5)=0");
  set("K=$O(A(K))");
  EXPECT_EQ(eval("K"), "1.5");
  ASSERT_EQ(run("K A(2)"), -1);
  set("K=$O(A(K))");
  EXPECT_EQ(eval("K"), "3");
  ASSERT_EQ(run("K A(5)"), -1);
  set("K=$O(A(K))");
  EXPECT_EQ(eval("K"), "");
  ASSERT_EQ(run("K A"), -1);
  EXPECT_EQ(eval("$O(A(\"\"))"), "");
  EXPECT_EQ(eval("$O(B(\"\"))"), "1");
  ASSERT_EQ(run("K"), -1);
  EXPECT_EQ(eval("$O(B(\"\"))"), "");
}

// Arrays whose names share a hint bucket (same length, first and last
// character) walked in turns, and $DATA of nodes whose neighbours change.
TEST_F(FastPaths, WalksOfArraysSharingAHintStayApart) {
  for (int i = 1; i <= 30; ++i) {
    set("ACB(" + std::to_string(i * 2) + ")=" + std::to_string(i));
    set("ADB(" + std::to_string(i * 3) + ")=" + std::to_string(i));
  }
  set("P=\"\",Q=\"\",N=0");
  for (int i = 1; i <= 30; ++i) {
    set("P=$O(ACB(P)),Q=$O(ADB(Q))");
    ASSERT_EQ(eval("P"), std::to_string(i * 2));
    ASSERT_EQ(eval("Q"), std::to_string(i * 3));
    ASSERT_EQ(eval("ACB(P)+ADB(Q)"), std::to_string(2 * i));
    ASSERT_EQ(eval("$D(ACB(P))"), "1");
  }
  EXPECT_EQ(eval("$O(ACB(P))"), "");
  EXPECT_EQ(eval("$O(ADB(Q))"), "");
  set("ACB(4,1)=1");
  EXPECT_EQ(eval("$D(ACB(4))"), "11");
  EXPECT_EQ(eval("$D(ACB(6))"), "1");
  ASSERT_EQ(run("K ACB(4,1)"), -1);
  EXPECT_EQ(eval("$D(ACB(4))"), "1");
  ASSERT_EQ(run("K ACB(4)"), -1);
  EXPECT_EQ(eval("$D(ACB(4))"), "0");
  EXPECT_EQ(eval("$O(ACB(2))"), "6");
}

// Plain names through their hints: many names (more than there are hint
// buckets), names of six, seven, eight and more characters, kills and new
// names moving every slot, and an exclusive KILL.
TEST_F(FastPaths, PlainNamesAreFoundWhereverTheTableMovesThem) {
  std::map<std::string, int> model;
  std::vector<std::string> names;
  for (int i = 0; i < 150; ++i) {
    std::string n(1, static_cast<char>('A' + i % 26));
    n += std::to_string(i);
    names.push_back(n);
  }
  for (const char* n : {"ABCDEF", "ABCDEFG", "ABCDEFGH", "ABCDEFGHI", "%", "%A", "Z"}) names.push_back(n);
  for (size_t i = 0; i < names.size(); ++i) {
    set(names[i] + "=" + std::to_string(i));
    model[names[i].substr(0, 8)] = static_cast<int>(i);
  }
  auto check = [&] {
    for (const std::string& n : names) {
      auto it = model.find(n.substr(0, 8));
      ASSERT_EQ(eval(n), it == model.end() ? "error 3" : std::to_string(it->second)) << n;
    }
  };
  check();
  // ABCDEFGHI is ABCDEFGH: the last store through it won.
  EXPECT_EQ(eval("ABCDEFGH"), eval("ABCDEFGHI"));
  for (size_t i = 0; i < names.size(); i += 3) {
    ASSERT_EQ(run("K " + names[i]), -1);
    model.erase(names[i].substr(0, 8));
  }
  check();
  for (size_t i = 0; i < names.size(); i += 6) {
    set(names[i] + "=-" + std::to_string(i));
    model[names[i].substr(0, 8)] = -static_cast<int>(i);
  }
  check();
  ASSERT_EQ(run("K (A0,B1,%,ABCDEFG)"), -1);
  for (auto it = model.begin(); it != model.end();) {
    const std::string& k = it->first;
    it = (k == "A0" || k == "B1" || k == "%" || k == "ABCDEFG") ? std::next(it) : model.erase(it);
  }
  check();
  EXPECT_EQ(m->sym.count, model.size());
}


// A plain name's value replaced in place and by a fresh entry: values of
// every type growing and shrinking, names sharing hint buckets and names
// too long for the short compare, each read back after every store.  With
// the pool full, a value that still fits its entry is stored, one that
// needs a larger entry is error 31 and the old value stays.
TEST_F(FastPaths, AStoreReplacesInPlaceOnlyWhatFitsItsEntry) {
  const char* values[] = {"1",           "\"abc\"",   "123456",   "1.5",     "99999*99999", "$J(\"\",40)",
                          "-7",          "\"\"",      "1/3",      "$J(\"\",200)", "0",    "\"12\"",
                          "2147483647",  "$J(\"x\",9)", "-.25",   "1E3"};
  const char* names[] = {"X", "AB", "ABCDEF", "ABCDEFG", "ABCDEFGHIJ", "%Q"};
  for (int i = 0; i < 80; ++i) set("F" + std::to_string(i) + "=" + std::to_string(i));  // crowd the buckets
  for (const char* v : values) {
    for (const char* n : names) {
      SCOPED_TRACE(std::string(n) + "=" + v);
      set(std::string(n) + "=" + v);
      EXPECT_EQ(eval(n), eval(v));
      EXPECT_EQ(eval(std::string(n) + "_\"\""), eval(v));
    }
  }
  for (int i = 0; i < 80; i += 7) EXPECT_EQ(eval("F" + std::to_string(i)), std::to_string(i));

  set("X=$J(\"\",20),Y=12345");
  int e = -1;
  for (int i = 1; i < 5000 && e < 0; ++i) e = run("S FILL(" + std::to_string(i) + ")=$J(\"\",200)");
  ASSERT_EQ(e, kErrSymbols) << "the pool never ran out";
  EXPECT_EQ(run("S X=$J(\"y\",20),Y=-9"), -1) << "values that fit their entries";
  EXPECT_EQ(eval("X"), std::string(19, ' ') + "y");
  EXPECT_EQ(eval("Y"), "-9");
  EXPECT_EQ(run("S X=$J(\"z\",250)"), kErrSymbols);
  EXPECT_EQ(eval("X"), std::string(19, ' ') + "y");
}

// A subscript that is a plain local name is read through the name's hint
// when the hint shows its node: held against the same subscript written as
// an expression, (K), while many names share the hint buckets, nodes of
// the same names with subscripts sit next to them, and kills and new names
// move every slot.
TEST_F(FastPaths, ANameSubscriptFindsItsNodeWhereverTheTableMovesIt) {
  std::vector<std::string> names;
  for (int i = 0; i < 120; ++i) {
    std::string n(1, static_cast<char>('A' + i % 26));
    if (i >= 26) n += std::to_string(i);
    names.push_back(n);
  }
  for (const char* n : {"%", "%Z", "ABCDEF", "ABCDEFG", "ABCDEFGH", "ABCDEFGHI"}) names.push_back(n);
  // Values of every kind: integers as text and binary, strings, decimals.
  const char* values[] = {"7", "\"12\"", "\"x\"", "1.5", "-3", "99999*99999", "\"0123\""};
  for (size_t i = 0; i < names.size(); ++i) set(names[i] + "=" + values[i % 7]);
  check(names);
  // Nodes with subscripts of the same names, right after the plain ones.
  for (size_t i = 0; i < names.size(); i += 2) set(names[i] + "(1)=0");
  check(names);
  // Kills move the slots under the hints; killed names are undefined.
  for (size_t i = 0; i < names.size(); i += 3) ASSERT_EQ(run("K " + names[i]), -1);
  check(names);
  for (size_t i = 0; i < names.size(); i += 4) set(names[i] + "=" + values[(i + 3) % 7]);
  check(names);
  // Undefined names read as empty, then empty subscripts allowed.
  m->undefinedReadsEmpty = true;
  check(names);
  m->sym.emptySubscripts = 1;
  check(names);
  m->sym.emptySubscripts = 0;
  m->undefinedReadsEmpty = false;
  ASSERT_EQ(run("K (C,D)"), -1);
  check(names);
}

}  // namespace
