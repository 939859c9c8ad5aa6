// Plain local names read and set through their hints, held against the same
// reads and stores made when no hint shows the name (the search) and, for
// SET targets, against the parenthesized target list: the same values, the
// same error at the same text position for every amount of stack room, and
// the same bytes in the pool and the symbol index.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/test_host.h"
#include "support/direct_session.h"
#include "variables/symbols.h"
#include "variables_fixture.h"

namespace {

using namespace tessera;

class PlainNames : public vtest::VariablesTest {
 protected:
  // Makes every hint bucket show nothing: the next lookup searches.
  void clearHints() { std::fill(std::begin(m->sym.hint), std::end(m->sym.hint), uint16_t{0}); }

  // Leaves the machine as an error leaves it in the fixture's helpers.
  void recover(uint16_t base) {
    m->vsp = base;
    m->frameCount = 0;
    m->indKind = 0;
    m->context = kCtxDirect;
  }

  // Evaluates `expr` with `room` bytes above the value stack top: the value
  // bytes and the text position reached, or the error and its position.
  std::string readWithRoom(const std::string& expr, int room, bool hinted) {
    if (hinted) eval(expr);  // the hint now shows the name, if it is a node
    place(expr);
    if (!hinted) clearHints();
    uint16_t base = m->vsp;
    m->msp = static_cast<uint16_t>(base + room);
    std::string r;
    try {
      evaluate(*m);
      r = "ok " + std::string(reinterpret_cast<const char*>(m->mem + base), m->vsp - base);
    } catch (const MError& e) {
      r = "error " + std::to_string(e.code);
    }
    r += " at " + std::to_string(m->tp - kConsoleLine);
    m->msp = kStackEnd;
    recover(base);
    return r;
  }

  // Runs a SET line with `room` bytes above the value stack top: the error
  // (or -1) and the text position it was raised at, the parentheses of a
  // target list not counted, then the value of `name` after it.
  std::string setWithRoom(const std::string& line, const std::string& name, int room) {
    place(line);
    uint16_t base = m->vsp;
    m->msp = static_cast<uint16_t>(base + room);
    int err = -1;
    try {
      lookupCommand(*m)(*m);
    } catch (const MError& e) {
      err = e.code;
    }
    int pos = m->tp - kConsoleLine;
    int parens = static_cast<int>(std::count_if(line.begin(), line.begin() + std::min<int>(pos, line.size()),
                                                [](char c) { return c == '(' || c == ')'; }));
    m->msp = kStackEnd;
    recover(base);
    return std::to_string(err) + " at " + std::to_string(pos - parens) + " " + name + "=" + eval(name);
  }

  // The bytes of the pool and the symbol index (everything above the stack
  // area), with the index bounds.
  std::string tableBytes() {
    return std::string(reinterpret_cast<const char*>(m->mem + kHeadBlock), kPartitionTop - kHeadBlock) +
           std::to_string(m->sym.indexStart) + "/" + std::to_string(m->sym.count);
  }
};

const char* const kValues[] = {"1",          "-7",         "2147483647", "123456",    "99999*99999", "1.5",
                               "-.25",       "1E3",        "1/3",        "\"abc\"",   "\"\"",        "$J(\"\",40)",
                               "\"0123\"",   "12345678901234567*3"};
const char* const kNames[] = {"X", "AB", "ABCDEF", "ABCDEFG", "ABCDEFGHIJ", "%", "%Q9"};

// A read through the hint is the read through the search for every name
// length and value type, for every amount of stack room: the same value, or
// error 1 at the same place; undefined names too.
TEST_F(PlainNames, ARememberedReadIsTheSearchedReadAtEveryRoom) {
  for (int i = 0; i < 70; ++i) ASSERT_EQ(run("S F" + std::to_string(i) + "=" + std::to_string(i)), -1);
  for (const char* v : kValues) {
    for (const char* n : kNames) {
      ASSERT_EQ(run(std::string("S ") + n + "=" + v), -1);
      // Values already on the stack bring the read to the end of the room.
      std::string name(n);
      for (const std::string& expr : {name, name + "+0", name + "_" + name + "_" + name, "$J(\"\",50)_" + name}) {
        SCOPED_TRACE(expr + " with " + n + "=" + v);
        for (int room = 0; room < 200; ++room) {
          ASSERT_EQ(readWithRoom(expr, room, true), readWithRoom(expr, room, false)) << "room " << room;
        }
      }
    }
  }
  for (bool empty : {false, true}) {
    m->undefinedReadsEmpty = empty;
    for (int room = 0; room < 80; ++room) {
      ASSERT_EQ(readWithRoom("UNDEF", room, true), readWithRoom("UNDEF", room, false)) << "room " << room;
    }
  }
  m->undefinedReadsEmpty = false;
}

// A SET of one plain name and the same SET written as a target list take
// the same room, raise the same errors at the same places and store the
// same value, for every amount of stack room.
TEST_F(PlainNames, ASetOfOneNameIsTheSetOfATargetList) {
  for (const char* v : kValues) {
    for (const char* n : kNames) {
      SCOPED_TRACE(std::string(n) + "=" + v);
      ASSERT_EQ(run(std::string("S ") + n + "=0"), -1);
      for (int room = 0; room < 130; ++room) {
        std::string plain = setWithRoom(std::string("S ") + n + "=" + v, n, room);
        ASSERT_EQ(run(std::string("S ") + n + "=0"), -1);
        std::string list = setWithRoom(std::string("S (") + n + ")=" + v, n, room);
        ASSERT_EQ(run(std::string("S ") + n + "=0"), -1);
        ASSERT_EQ(plain, list) << "room " << room;
      }
    }
  }
  // A value that fails to evaluate stores nothing, and the targets before
  // it keep what they were given.
  EXPECT_EQ(run("S X=1,X=,Y=2"), kErrOperand);
  EXPECT_EQ(eval("X_$D(Y)"), "10");
}

// A series of stores, kills and reads leaves the pool and the symbol index
// byte for byte as the same series does when no hint ever shows a name:
// values replaced in place, grown into fresh entries, shrunk, names new and
// killed, names sharing hint buckets and names too long for the short
// compare.
TEST_F(PlainNames, RememberedStoresLeaveTheTableAsSearchedStoresDo) {
  std::vector<std::string> lines;
  for (int i = 0; i < 80; ++i) lines.push_back("S F" + std::to_string(i) + "=" + std::to_string(i * 7));
  int step = 0;
  for (const char* v : kValues) {
    for (const char* n : kNames) {
      lines.push_back(std::string("S ") + n + "=" + v);
      lines.push_back(std::string("S ") + n + "=" + n + "_" + n);
      if (++step % 5 == 0) lines.push_back(std::string("K ") + n);
      if (step % 7 == 0) lines.push_back("K F" + std::to_string(step % 80));
      lines.push_back(std::string("S (") + n + ",Y)=" + v + ",Z=$D(" + n + ")");
    }
  }
  lines.push_back("K (X,%,ABCDEF)");
  lines.push_back("S X=X_1,%=1,ABCDEF=$J(\"\",200)");

  std::vector<std::string> searched;
  for (const std::string& line : lines) {
    clearHints();
    ASSERT_EQ(run(line), -1) << line;
    searched.push_back(tableBytes());
  }
  layOut(8192);
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(run(lines[i]), -1) << lines[i];
    ASSERT_TRUE(tableBytes() == searched[i]) << "after " << lines[i];
  }
}

// A FOR loop finds its variable again where its last step left it; nodes
// made and killed by the body move the variable's slot between steps, and
// the step still updates that variable: short and long names, names that
// share a prefix, a subscripted variable.
TEST_F(PlainNames, ForStepsFindTheirVariableWhereverTheBodyMovesIt) {
  struct Case {
    const char* line;
    const char* check;
    const char* want;
  } cases[] = {
      {"S N=0 F I=1:1:20 S @(\"A\"_I)=I,N=N+I", "N_\",\"_I_\",\"_A20", "210,20,20"},
      {"S N=0 F I=1:1:20 S @(\"I\"_I)=I,N=N+I K:I#3=0 @(\"I\"_(I-1))", "N_\",\"_I_\",\"_$D(I2)_$D(I3)", "210,20,01"},
      {"S N=0 F LONGVAR1=1:1:12 S @(\"LONGVA\"_(LONGVAR1+10))=0,N=N+LONGVAR1", "N_\",\"_LONGVAR1_\",\"_$D(LONGVA22)",
       "78,12,1"},
      {"S N=0 F B(2)=1:1:9 S B(1,B(2))=1,@(\"B\"_B(2))=1,N=N+B(2)", "N_\",\"_B(2)_\",\"_$D(B(1,9))", "45,9,1"},
      {"S N=0 F IA=1:1:10 S N=N+IA K:IA=5 I S I=1", "N_\",\"_IA", "55,10"},
  };
  for (const Case& c : cases) {
    auto machine = std::make_unique<Machine>();
    TestHost host;
    tessera::testing::runTyped(*machine, host, std::string(c.line) + "\nW \"<\"," + c.check + ",\">\"\n");
    std::string screen = tessera::testing::screenWithoutCr(host);
    EXPECT_NE(screen.find(std::string("<") + c.want + ">"), std::string::npos) << c.line << "\n" << screen;
  }
}

// A literal leaves less room than an expression starts with: the read of
// the name after it gives the same value, or error 1 at the same place,
// whether its hint shows it or the search finds it.
TEST_F(PlainNames, AReadAfterALiteralIsTheSearchedReadAtEveryRoom) {
  const std::string literal = "\"" + std::string(40, 'q') + "\"";
  for (const char* v : {"7", "-2147483647", "99999*99999", "12345678901234567*3", "1/3", "\"abc\"", "1.5"}) {
    for (const char* n : {"X", "AB", "ABCDEF", "ABCDEFGH"}) {
      ASSERT_EQ(run(std::string("S ") + n + "=" + v), -1);
      for (const std::string& expr : {literal + "_" + n, literal + "_(" + n + "+0)"}) {
        SCOPED_TRACE(expr + " with " + n + "=" + v);
        for (int room = 40; room < 140; ++room) {
          ASSERT_EQ(readWithRoom(expr, room, true), readWithRoom(expr, room, false)) << "room " << room;
        }
      }
    }
  }
}

// SET's arguments after one space are taken at once; every other opening
// keeps its meaning: the postconditional, argument indirection first or
// later, two spaces, the line end, and the errors of a short name target.
TEST_F(PlainNames, SetOpeningsAndShortTargets) {
  struct Case {
    const char* line;
    int error;          // -1: none
    int at;             // text position of the error, or -1
    const char* check;  // an expression and its value afterwards
    const char* want;
  } cases[] = {
      {"S X=1", -1, -1, "X", "1"},
      {"S:0 X=2", -1, -1, "X", "1"},
      {"S:1 X=3", -1, -1, "X", "3"},
      {"S @\"X=4\"", -1, -1, "X", "4"},
      {"S @\"X=5\",Y=X+1", -1, -1, "X_Y", "56"},
      {"S X=6,@\"Y=X+1\"", -1, -1, "X_Y", "67"},
      {"S A=\"X=8\" S @A,Y=9", -1, -1, "X_Y", "89"},
      {"S  X=1", kErrSpace, -1, "X", "8"},
      {"S", kErrSpace, -1, "X", "8"},
      {"S X", kErrEquals, 3, "X", "8"},
      {"S ABCDEF 1", kErrEquals, 8, "$D(ABCDEF)", "0"},
      {"S X=1,Y", kErrEquals, 7, "X", "1"},
      {"S X=", kErrOperand, -1, "X", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run(c.line), c.error);
    if (c.at >= 0) {
      EXPECT_EQ(m->tp - kConsoleLine, c.at);
    }
    EXPECT_EQ(eval(c.check), c.want);
  }
}

}  // namespace
