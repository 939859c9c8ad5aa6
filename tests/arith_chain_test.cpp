// Chains of numeric operators whose integer results are kept as values
// between the operators: each chain, for every room between the stacks,
// must give the bytes or the error (and its text position) that the
// operators applied one at a time on the stack gave.  The chains hold
// binary and decimal results, truth values and negated operators, and end
// in the operands that make a held result be written first: parentheses,
// subscripts, strings, functions, unary operators, fractions, "/", errors
// and results the integer forms do not give.
#include <gtest/gtest.h>

#include <string>

#include "variables_fixture.h"

namespace {

using namespace tessera;

class Chain : public vtest::VariablesTest {
 protected:
  // "ok<bytes>:<hex of the value>" or "E<code>@<text offset>" for one room.
  std::string outcome(const std::string& expr, int room) {
    place(expr);
    uint16_t base = m->vsp, start = m->tp;
    m->msp = static_cast<uint16_t>(base + room);
    std::string s;
    try {
      evaluate(*m);
      s = "ok" + std::to_string(m->vsp - base) + ":";
      for (uint16_t p = topStart(*m); p < m->vsp; ++p) {
        s += "0123456789abcdef"[m->mem[p] >> 4];
        s += "0123456789abcdef"[m->mem[p] & 15];
      }
    } catch (const MError& e) {
      s = "E" + std::to_string(e.code) + "@" + std::to_string(m->tp - start);
    }
    m->vsp = base;
    m->msp = kStackEnd;
    return s;
  }

  // Each change of outcome over rooms 0..119 as "room:outcome".
  std::string outcomes(const std::string& expr) {
    std::string all, last;
    for (int room = 0; room < 120; ++room) {
      std::string o = outcome(expr, room);
      if (o == last) continue;
      if (!all.empty()) all += " ";
      all += std::to_string(room) + ":" + o;
      last = o;
    }
    return all;
  }
};

TEST_F(Chain, HeldResultsGiveWhatTheStackGave) {
  ASSERT_EQ(run("S I=17,S=32767,X=40000,T=\"12\",U=\"abc\",A(1)=5,F=2.5,N=-7"), -1);
  struct Case {
    const char* expr;
    const char* want;
  };
  const Case cases[] = {
      {"1+2*3-4",
       "0:E1@0 46:ok5:0000050004"},
      {"I*2+3#5",
       "0:E1@0 46:ok5:0000020004"},
      {"I+1\\2*3'<5",
       "0:E1@0 46:ok5:0000010004"},
      {"I>5+1*3",
       "0:E1@0 46:ok5:0000060004"},
      {"I<20&1+1",
       "0:E1@0 46:ok5:0000020004"},
      {"I'>5+1",
       "0:E1@0 46:ok5:0000010004"},
      {"I+1'<5",
       "0:E1@0 46:ok5:0000010004"},
      {"S+1*S*S",
       "0:E1@0 46:ok12:0e0000351822248000000a05"},
      {"S*2+1\\3",
       "0:E1@0 46:ok8:0500000218450605"},
      {"N*3-1#4",
       "0:E1@0 46:ok5:0000020004"},
      {"X+I-X*2",
       "0:E1@0 46:ok5:0000220004"},
      {"X+I*3#7+1",
       "0:E1@0 46:ok5:0000020004"},
      {"I+1+(2)",
       "0:E1@0 46:E1@5 68:ok5:0000140004"},
      {"I+1+A(1)",
       "0:E1@0 46:E1@6 95:ok5:0000170004"},
      {"I+1_2",
       "0:E1@0 46:ok5:3138320303"},
      {"I*2+T",
       "0:E1@0 46:ok5:00002e0004"},
      {"I+1+U",
       "0:E1@0 46:ok5:0000120004"},
      {"I+1+$L(T)",
       "0:E1@0 46:E1@7 68:ok5:0000140004"},
      {"I+1/2",
       "0:E1@0 46:ok6:010000090405"},
      {"I+1+1.5",
       "0:E1@0 46:ok7:02010001950505"},
      {"I+1*F",
       "0:E1@0 46:ok7:02010004500505"},
      {"I+1+-2",
       "0:E1@0 46:ok5:0000100004"},
      {"I+1#0",
       "0:E1@0 46:E17@5"},
      {"I*0\\0",
       "0:E1@0 46:E17@5"},
      {"I+1+V",
       "0:E1@0 46:E3@5"},
      {"I+1+1234567890",
       "0:E1@0 46:ok10:0a000012345679100805"},
      {"(I+1+2)*3+1",
       "0:E1@0 46:E1@1 62:ok5:00003d0004"},
      {"$L(I+1+2)+I",
       "0:E1@0 46:E1@3 62:ok5:0000130004"},
      {"X*X*X+1",
       "0:E1@0 46:ok12:0e0000640000000000000a05"},
      {"X+X+X+X+X+X",
       "0:E1@0 46:ok8:0600002400000605"},
      {"I+1/2+1",
       "0:E1@0 46:ok5:00000a0004"},
      {"I+1+1.5*2",
       "0:E1@0 46:ok7:02010003900505"},
      {"S+1*S*S-1",
       "0:E1@0 46:ok12:0e0000351822248000000a05"},
      {"I+T+1",
       "0:E1@0 46:ok5:00001e0004"},
      {"I+(2)+1",
       "0:E1@0 46:E1@3 68:ok5:0000140004"},
      {"I+A(1)*2",
       "0:E1@0 46:E1@4 95:ok5:00002c0004"},
      {"I+U+1",
       "0:E1@0 46:ok5:0000120004"},
      {"I+$L(T)*2",
       "0:E1@0 46:E1@5 68:ok5:0000260004"},
      {"I+1234567890-1",
       "0:E1@0 46:ok10:0a000012345679100805"},
      {"X*3+1.5-1",
       "0:E1@0 46:ok9:060100012000050705"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcomes(c.expr), c.want) << c.expr;
}

}  // namespace
