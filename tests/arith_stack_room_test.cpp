// Numeric operators near a full stack: for every room between the value
// stack and the machine stack, an expression either gives its value (its
// exact bytes) or stops with an error at one exact text position.  The
// quick ways (small literals taken without their text, integer results held
// between the operators of a chain instead of written and read back) must
// give what the one-operator-at-a-time evaluation gave: the outcomes below
// were recorded from it.  Chains cover the places where a held result must
// be written first: operands with fractions, subscripts, strings, functions,
// errors, "/" and results too large to hold.  Each outcome line sums up a
// run of rooms that end alike ("room:outcome", holding from that room on).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decimal/integer_ops.h"
#include "decimal_fixture.h"
#include "values/eval.h"
#include "variables_fixture.h"

namespace {

using namespace tessera;

class StackRoom : public vtest::VariablesTest {
 protected:
  // The value's form and the bytes it takes, or the error and where the
  // text pointer stood, with `room` bytes between the stacks.
  std::string outcome(const std::string& expr, int room) {
    place(expr);
    uint16_t base = m->vsp, start = m->tp;
    m->msp = static_cast<uint16_t>(base + room);
    std::string s;
    try {
      evaluate(*m);
      s = "ok" + std::to_string(m->vsp - base) + ":" + formOf();
    } catch (const MError& e) {
      s = "E" + std::to_string(e.code) + "@" + std::to_string(m->tp - start);
    }
    m->vsp = base;
    m->msp = kStackEnd;
    return s;
  }

  // The top value's type and bytes, the type byte last.
  std::string formOf() {
    uint16_t start = topStart(*m);
    std::string s;
    for (uint16_t p = start; p < m->vsp; ++p) {
      s += "0123456789abcdef"[m->mem[p] >> 4];
      s += "0123456789abcdef"[m->mem[p] & 15];
    }
    return s;
  }

  // The outcomes over rooms 0..119, each change as "room: outcome".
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

TEST_F(StackRoom, ErrorOneAtTheSamePlaceForEveryRoom) {
  ASSERT_EQ(run("S X=40000,Y=123456,I=17,F=2.5,T=\"12\",Z=0"), -1);
  ASSERT_EQ(run("S B=999999999999999999999999999,C=123456789012345678,D=.000000000000000000000000001"), -1);
  ASSERT_EQ(run("S U=\"abc\",A(1)=5,N=-7,S=32767,W=99999"), -1);
  // Decimal records, as arithmetic stores them, under a name the remembered
  // read does not take and under a subscript.
  ASSERT_EQ(run("S LONGNAME=40000+1,A(2)=123456789*1000+7,A(3)=-3/4"), -1);
  struct Case {
    const char* expr;
    const char* want;
  };
  const Case cases[] = {
      {"X+I#99991",
       "0:E1@0 46:ok8:0500000400170605"},
      {"Y*3+I#99989",
       "0:E1@0 46:ok8:0500000704180605"},
      {"1+2",
       "0:E1@0 46:ok5:0000030004"},
      {"B+1",
       "0:E1@0 46:E1@1 51:ok19:1c000010000000000000000000000000001105"},
      {"B+123456789",
       "0:E1@0 46:E1@1 51:ok19:1c000010000000000000000000000000001105"},
      {"B+1234567890",
       "0:E1@0 46:E1@1 51:ok19:1c000010000000000000000000000000001105"},
      {"B-000000001",
       "0:E1@0 46:E1@1 51:ok19:1c000010000000000000000000000000001105"},
      {"B*0",
       "0:E1@0 46:E1@1 51:ok6:000000000405"},
      {"B#7",
       "0:E1@0 46:E1@1 51:ok6:010000050405"},
      {"B\\10",
       "0:E1@0 46:E1@1 51:ok19:1b000001000000000000000000000000001105"},
      {"B/7",
       "0:E1@0 46:E1@1 51:ok19:1b000001428571430000000000000000001105"},
      {"B'<12345",
       "0:E1@0 46:E1@1 51:ok5:0000010004"},
      {"B+I",
       "0:E1@0 46:E1@1 51:ok19:1c000010000000000000000000000000001105"},
      {"B+1.5",
       "0:E1@0 46:E1@1 51:E2@5"},
      {"B+1E3",
       "0:E1@0 46:E1@1 51:ok19:1c000010000000000000000000000000001105"},
      {"B+-5",
       "0:E1@0 46:E1@1 51:ok19:1c000010000000000000000000000000001105"},
      {"B+007",
       "0:E1@0 46:E1@1 51:ok19:1c000010000000000000000000000000001105"},
      {"C+99999",
       "0:E1@0 46:ok14:1200001234567890000000000c05"},
      {"C*123456789",
       "0:E1@0 46:ok18:1a0000152415788000000000000000001005"},
      {"D+123",
       "0:E1@0 46:E1@1 52:E2@1"},
      {"D_123",
       "0:E1@0 46:E1@1 52:E1@5 53:ok33:2e3030303030303030303030303030303030303030303030303030313132331f03"},
      {"999999999999999999999999999-123456789",
       "0:E1@0 46:E1@37 48:ok19:1c000010000000000000000000000000001105"},
      {"123456789012345678*10",
       "0:E1@0 46:ok15:130000012345678900000000000d05"},
      {"(B+1)+123456789",
       "0:E1@0 46:E1@1 62:E1@2 67:ok19:1c000010000000000000000000000000001105"},
      {"X+I_5",
       "0:E1@0 46:ok8:3430303137350603"},
      {"Z#0",
       "0:E1@0 46:E17@3"},
      {"F*4",
       "0:E1@0 46:ok7:02010001000505"},
      {"T+1",
       "0:E1@0 46:ok5:00000d0004"},
      {"\"999999999999999999999999999\"+1",
       "0:E1@0 46:E1@29 75:ok19:1c000010000000000000000000000000001105"},
      {"\"999999999999999999999999999\"+123456789",
       "0:E1@0 46:E1@29 75:ok19:1c000010000000000000000000000000001105"},
      {"\"999999999999999999999999999\"+000000001",
       "0:E1@0 46:E1@29 75:ok19:1c000010000000000000000000000000001105"},
      {"\"999999999999999999999999999\"+100000000",
       "0:E1@0 46:E1@29 75:ok19:1c000010000000000000000000000000001105"},
      {"\"999999999999999999999999999\"-0",
       "0:E1@0 46:E1@29 75:ok19:1c000010000000000000000000000000001105"},
      {"\"999999999999999999999999999\"#1000",
       "0:E1@0 46:E1@29 75:ok7:03000009990505"},
      {"\"999999999999999999999999999\"-I",
       "0:E1@0 46:E1@29 75:ok19:1c000010000000000000000000000000001105"},
      {"\"999999999999999999999999999\"*1.5",
       "0:E1@0 46:E1@29 75:E2@33"},
      {"\"999999999999999999999999999\"'>12345",
       "0:E1@0 46:E1@30 75:ok5:0000000004"},
      {"\"999999999999999999999999999\"_123456789",
       "0:E1@0 46:E1@30 55:E1@39 58:ok38:3939393939393939393939393939393939393939393939393939393132333435363738392403"},
      {"\"99999999999999\"+123456789",
       "0:E1@0 46:E1@16 49:ok13:0f000001000001230000000b05"},
      {"\"12\"+123456789",
       "0:E1@0 46:ok10:09000001234568010805"},
      {"X*3+1.5",
       "0:E1@0 46:ok9:060100012000150705"},
      {"X*3+1234567890",
       "0:E1@0 46:ok10:0a000012346878900805"},
      {"X*3+1E3",
       "0:E1@0 46:ok8:0600001210000605"},
      {"X*3+A(1)",
       "0:E1@0 46:E1@6 98:ok8:0600001200050605"},
      {"X*3+T",
       "0:E1@0 46:ok8:0600001200120605"},
      {"X*3+U",
       "0:E1@0 46:ok8:0600001200000605"},
      {"X*3+V",
       "0:E1@0 46:E3@5"},
      {"X*3+I+V",
       "0:E1@0 46:E3@7"},
      {"X*3/7",
       "0:E1@0 46:ok10:05050017142857100805"},
      {"X*3#0",
       "0:E1@0 46:E17@5"},
      {"X*3\\0",
       "0:E1@0 46:E17@5"},
      {"X*3+I#0",
       "0:E1@0 46:E17@7"},
      {"X*3-I*2",
       "0:E1@0 46:ok8:0600002399660605"},
      {"X*3'<5",
       "0:E1@0 46:ok5:0000010004"},
      {"X*3+-5",
       "0:E1@0 46:ok8:0600001199950605"},
      {"X*3+$L(T)",
       "0:E1@0 46:E1@7 71:ok8:0600001200020605"},
      {"X*3_5",
       "0:E1@0 46:ok9:313230303030350703"},
      {"X*3+007",
       "0:E1@0 46:ok8:0600001200070605"},
      {"LONGNAME+1",
       "0:E1@0 46:ok8:0500000400020605"},
      {"LONGNAME",
       "0:E1@0 46:ok8:0500000400010605"},
      {"A(2)*2",
       "0:E1@0 46:E1@2 89:ok11:0c00002469135780000905"},
      {"A(3)",
       "0:E1@0 46:E1@2 89:ok6:000201750405"},
      {"1+A(3)",
       "0:E1@0 46:E1@4 95:ok6:000200250405"},
      {"\"abcdefghijklmnopqrstuvwxyz\"_LONGNAME",
       "0:E1@0 46:E1@37 65:ok33:6162636465666768696a6b6c6d6e6f707172737475767778797a34303030311f03"},
      {"\"abcdefghijklmnopqrstuvwxyz\"_A(3)",
       "0:E1@0 46:E1@30 48:E1@31 118:ok32:6162636465666768696a6b6c6d6e6f707172737475767778797a2d2e37351e03"},
      {"X*3+12345678",
       "0:E1@0 46:ok9:080000124656780705"},
      {"X*3+123456789",
       "0:E1@0 46:ok10:09000001235767890805"},
      {"X*3-012345678*2",
       "0:E1@0 46:ok9:080001244513560705"},
      {"I*100000000+99999999",
       "0:E1@0 46:ok10:0a000018000000000805"},
      {"-I*123456789#1000",
       "0:E1@0 46:ok7:03000005900505"},
      {"X*3+I=120017",
       "0:E1@0 46:ok5:0000010004"},
      {"X*3+I>5",
       "0:E1@0 46:ok5:0000010004"},
      {"X#7+I",
       "0:E1@0 46:ok5:0000130004"},
      {"X\\7*F",
       "0:E1@0 46:ok8:0501001428500605"},
      {"X\\7*3+F",
       "0:E1@0 46:ok8:0501001714450605"},
      {"N*99999+1",
       "0:E1@0 46:ok8:0600016999920605"},
      {"N*99999-1*N",
       "0:E1@0 46:ok9:070000048999580705"},
      {"999999999*9+1",
       "0:E1@0 46:ok10:0a000089999999900805"},
      {"99999*9999+1-1",
       "0:E1@0 46:ok10:09000009998900010805"},
      {"S+1+1",
       "0:E1@0 46:ok8:0500000327690605"},
      {"S*S+1",
       "0:E1@0 46:ok10:0a000010736762900805"},
      {"W*W+1",
       "0:E1@0 46:ok10:0a000099998000000805"},
      {"X-X+I",
       "0:E1@0 46:ok5:0000110004"},
      {"X*0+5",
       "0:E1@0 46:ok5:0000050004"},
      {"-X*3+I",
       "0:E1@0 46:ok8:0600011199830605"},
      {"X+W#99991*1+0-W",
       "0:E1@0 46:ok8:0500010599910605"},
      {"C+1+1",
       "0:E1@0 46:ok14:1200001234567890000000000c05"},
      {"C\\1000000000+1",
       "0:E1@0 46:ok10:09000001234567900805"},
      {"\"999999999999999999999999999\"\\99999999999999999999+1+1",
       "0:E1@0 46:E1@29 75:ok9:080000100000020705"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcomes(c.expr), c.want) << c.expr;
}

// Chains whose integer results are kept as values between the operators:
// binary and decimal results, truth values and negated operators, ending in
// the operands that make a held result be written first.
TEST_F(StackRoom, HeldResultsGiveWhatTheStackGave) {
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

namespace {

// Small literals are read eight characters at a time while those lie inside
// the partition array; a line that ends at the very end of the array is
// read one character at a time and must give the same values.
TEST_F(StackRoom, LiteralsAtTheEndOfThePartitionArray) {
  const char* exprs[] = {"7+1", "7+12", "7+1234567", "7*12345678", "7-123456789", "7#0000010", "7+1.5", "7+3E1"};
  for (const char* e : exprs) {
    std::string expr(e);
    place(expr);
    evaluate(*m);
    std::string want = formOf();
    m->vsp = kStackArea;
    for (int gap = 1; gap <= 12; ++gap) {
      SCOPED_TRACE(expr + " ending " + std::to_string(gap) + " bytes before the end");
      uint16_t at = static_cast<uint16_t>(kPartitionArray - gap - expr.size() - 1);
      std::memcpy(m->mem + at, expr.data(), expr.size());
      m->mem[at + expr.size()] = '\r';
      m->tp = at;
      rescan(*m);
      evaluate(*m);
      EXPECT_EQ(formOf(), want);
      EXPECT_EQ(m->tp, at + expr.size());
      m->vsp = kStackArea;
    }
  }
}

}  // namespace

namespace {

// The held results of a chain against the operator applied on the stack:
// wherever integerStep gives a result, applyNumericOperator on the same
// operands gives the very bytes pushIntegerResult writes for it; where the
// general way raises an error or gives anything else, integerStep steps
// aside.  Operands come as binary integers and as decimal numbers.
TEST(IntegerStep, AgreesWithTheOperatorOnTheStack) {
  const char* texts[] = {"0",          "1",         "-1",       "7",          "-7",         "100",
                         "32767",      "32768",     "-32768",   "-32769",     "65536",      "99999",
                         "999999999",  "-999999999", "1000000000", "123456789012", "-99999999999999999",
                         "2.5",        "-.5"};
  const uint8_t codes[] = {kClsPlus,  kClsMinus,         kClsStar,          kClsSlash,         kClsBackslash,
                           kClsHash,  kClsAmp,           kClsBang,          kClsLess,          kClsGreater,
                           kClsAmp + kNegated, kClsLess + kNegated, kClsGreater + kNegated, kClsPlus + kNegated};
  auto m = tessera::testing::newMachine();
  // Pushes operand i: its number, or (odd forms) the binary integer of the
  // same value where there is one.
  auto push = [&](const char* text, bool binary) {
    tessera::testing::pushNumber(*m, text);
    if (binary && topType(*m) == kTypeDecimal) {
      int64_t v;
      uint16_t start;
      if (!readIntegerAt(*m, m->vsp, &v, &start) || v < INT32_MIN || v > INT32_MAX) return false;
      m->vsp = start;
      pushBinary(*m, static_cast<int32_t>(v));
    }
    return true;
  };
  for (const char* a : texts) {
    for (const char* b : texts) {
      for (int forms = 0; forms < 4; ++forms) {
        for (uint8_t code : codes) {
          SCOPED_TRACE(std::string(a) + " " + std::to_string(code) + " " + b + " forms " + std::to_string(forms));
          m->vsp = kStackArea;
          if (!push(a, forms & 1)) continue;
          uint16_t leftEnd = m->vsp;
          pushByte(*m, code);
          if (!push(b, forms & 2)) continue;
          int64_t x, y, r;
          uint16_t ls, rs;
          bool binary = false;
          bool held = readIntegerAt(*m, leftEnd, &x, &ls) && readIntegerAt(*m, m->vsp, &y, &rs) &&
                      integerStep(code, x, y, &r, &binary);
          std::string general;
          try {
            applyNumericOperator(*m);
            general = std::string(reinterpret_cast<const char*>(m->mem + kStackArea), m->vsp - kStackArea);
          } catch (const MError& e) {
            general = "error " + std::to_string(e.code);
          }
          if (!held) continue;
          m->vsp = kStackArea;
          pushIntegerResult(*m, r, binary);
          EXPECT_EQ(std::string(reinterpret_cast<const char*>(m->mem + kStackArea), m->vsp - kStackArea), general);
          EXPECT_EQ(integerResultSize(r, binary), m->vsp - kStackArea);
        }
      }
    }
  }
}

}  // namespace
