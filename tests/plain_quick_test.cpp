// The quick read of a plain name held against the searched read where the
// stack is nearly full after a literal, and the opening of SET's arguments
// taken in cmdSet held against the forms the argument helpers know.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "variables_fixture.h"

namespace {

using namespace tessera;

class PlainQuick : public vtest::VariablesTest {
 protected:
  // Evaluates `expr` with `room` bytes above the value stack top, the hint
  // buckets cleared first when `searched`: the value bytes or the error,
  // and the text position reached.
  std::string readWithRoom(const std::string& expr, int room, bool searched) {
    eval(expr);
    place(expr);
    if (searched) std::fill(std::begin(m->sym.hint), std::end(m->sym.hint), uint16_t{0});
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
    m->vsp = base;
    m->frameCount = 0;
    m->indKind = 0;
    m->context = kCtxDirect;
    return r;
  }
};

// A literal leaves less room than an expression starts with: the read of
// the name after it gives the same value, or error 1 at the same place,
// whether its hint shows it or the search finds it.
TEST_F(PlainQuick, AReadAfterALiteralIsTheSearchedReadAtEveryRoom) {
  const std::string literal = "\"" + std::string(40, 'q') + "\"";
  for (const char* v : {"7", "-2147483647", "99999*99999", "12345678901234567*3", "1/3", "\"abc\"", "1.5"}) {
    for (const char* n : {"X", "AB", "ABCDEF", "ABCDEFGH"}) {
      ASSERT_EQ(run(std::string("S ") + n + "=" + v), -1);
      for (const std::string& expr : {literal + "_" + n, literal + "_(" + n + "+0)"}) {
        SCOPED_TRACE(expr + " with " + n + "=" + v);
        for (int room = 40; room < 140; ++room) {
          ASSERT_EQ(readWithRoom(expr, room, false), readWithRoom(expr, room, true)) << "room " << room;
        }
      }
    }
  }
}

// SET's arguments after one space are taken at once; every other opening
// keeps its meaning: the postconditional, argument indirection first or
// later, two spaces, the line end, and the errors of a short name target.
TEST_F(PlainQuick, SetOpeningsAndShortTargets) {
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
