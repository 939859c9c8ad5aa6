// SET, KILL and LOCK on local variables, and $DATA, $ORDER and $NEXT.
#include <gtest/gtest.h>

#include <string>

#include "variables/symbols.h"
#include "variables_fixture.h"

namespace {

using namespace tessera;

using SetKill = vtest::VariablesTest;

// Runs M command lines on a tessera Machine and checks what they leave behind. run gives -1 for
// success or the error code raised, and eval gives an expression's text, or "error N" when it
// fails. Where M cannot show the state, the checks read the Machine directly. The lines of one
// test share one set of variables, so later expectations depend on what earlier lines stored,
// killed or left untouched after an error. The DataOrder tests start from a fixed array built in
// SetUp.
TEST_F(SetKill, SetForms) {
  ASSERT_EQ(run("S (A,B,C(1))=5"), -1);
  EXPECT_EQ(eval("A_B_C(1)"), "555");
  ASSERT_EQ(run("S X=1,Y=X+1"), -1);
  EXPECT_EQ(eval("Y"), "2") << "the second argument sees the new X";
  // I(I) is I(1) and becomes 2. The third target is then I(1,I(1)), which is I(1,2), and becomes
  // 3.
  ASSERT_EQ(run("S I=1,I(I)=I+1,I(I,I(I))=3"), -1);
  EXPECT_EQ(eval("I(1)_I(1,2)"), "23") << "subscripts are evaluated before the value";
  ASSERT_EQ(run("S:0 Q=1 S:1 R=2"), -1);
  EXPECT_EQ(eval("$D(Q)_R"), "02");
}

TEST_F(SetKill, SetErrors) {
  struct Case {
    const char* line;
    int error;
  } cases[] = {
      {"S", kErrSpace},         {"S  W 1", kErrSpace},     {"S A", kErrEquals},     {"S A 1", kErrEquals},
      {"S (A,B=1", kErrParen},   {"S (A,1)=1", kErrName},   {"S 1=2", kErrName},     {"S A(1=2", kErrParen},
      {"S $Q=1", kErrCommand},   {"S A(\"\")=1", kErrSubscript}, {"S A(B)=1", kErrUndefLocal},
      {"S X=1,Y=Z,W=2", kErrUndefLocal},
  };
  // The rows run in order on one machine. The row that uses B as a subscript therefore relies on B
  // still being undefined after the earlier rows that name it have failed.
  for (const Case& c : cases) EXPECT_EQ(run(c.line), c.error) << c.line;
  EXPECT_EQ(eval("X_$D(W)"), "10") << "targets stored before the error keep their values";
}

// In the last row the delimiter is the character 1, so "12" has the pieces "" and "2", and
// replacing piece 2 gives "13". A start of 0 counts as 1 only when the range reaches piece 1. An
// empty delimiter appends the value.
TEST_F(SetKill, SetPiece) {
  struct Case {
    const char* before;  // value of X, or null for undefined
    const char* set;     // the SET argument
    const char* after;
  } cases[] = {
      {"a,b,c", "$P(X,\",\",2)=\"B\"", "a,B,c"},
      {"a,b,c", "$P(X,\",\",2,3)=\"Z\"", "a,Z"},
      {"a", "$P(X,\",\",3)=\"C\"", "a,,C"},
      {"a,b", "$P(X,\"\",2)=\"Q\"", "a,bQ"},
      {"a,b", "$P(X,\",\",0)=\"Q\"", "a,b"},
      {"a,b", "$P(X,\",\",3,2)=\"Q\"", "a,b"},
      {"a,b", "$P(X,\",\",0,1)=\"Q\"", "Q,b"},
      {"a,b", "$P(X,\",\")=\"Q\"", "Q,b"},
      {"a::b::c", "$P(X,\"::\",2)=\"-\"", "a::-::c"},
      {"a,b,c", "$P(X,\",\",2,99)=\"Z\"", "a,Z"},
      {nullptr, "$P(X,\",\",2)=\"N\"", ",N"},
      {"12", "$ZP(X,1,2)=3", "13"},
  };
  for (const Case& c : cases) {
    // X is killed before each row, so a row with a null before value really starts from an
    // undefined variable.
    ASSERT_EQ(run("K X"), -1);
    if (c.before) {
      // The value goes into an M string literal as it stands, so a before text must not contain a
      // double quote.
      ASSERT_EQ(run(std::string("S X=\"") + c.before + "\""), -1);
    }
    ASSERT_EQ(run(std::string("S ") + c.set), -1) << c.set;
    EXPECT_EQ(eval("X"), c.after) << c.set;
  }
  ASSERT_EQ(run("K X S $P(X,\",\",0)=1"), -1);
  EXPECT_EQ(eval("$D(X)"), "0") << "nothing stored";
}

// The 250 spaces hold no comma and so form one piece. Setting piece 3 adds two commas and the
// value: 250+2+5 is 257 and fails, while 250+2+3 is exactly the 255 that fits.
TEST_F(SetKill, SetPieceLimitAndErrors) {
  ASSERT_EQ(run("S X=$J(\"\",250)"), -1);
  EXPECT_EQ(run("S $P(X,\",\",3)=\"bbbbb\""), kErrTooLong);
  EXPECT_EQ(eval("$L(X)"), "250") << "unchanged";
  ASSERT_EQ(run("S $P(X,\",\",3)=\"bbb\""), -1);
  EXPECT_EQ(eval("$L(X)"), "255");
  EXPECT_EQ(run("S $P(X,\",\",1000000)=1"), kErrTooLong);
  EXPECT_EQ(run("S $P(X)=1"), kErrComma);
  EXPECT_EQ(run("S $P(X,\",\"=1"), kErrParen);
  EXPECT_EQ(run("S $P(X,\",\") 1"), kErrEquals);
}

TEST_F(SetKill, SpecialTargets) {
  ASSERT_EQ(run("S $X=10,$Y=3"), -1);
  EXPECT_EQ(m->dev[0].x, 10);
  EXPECT_EQ(m->dev[0].y, 3);
  // $X and $Y live in the entry of the current device, chosen by m->io, so the test switches
  // devices by setting it directly.
  m->io = 2;
  ASSERT_EQ(run("S $X=20"), -1);
  EXPECT_EQ(m->dev[2].x, 0) << "not for file devices";
  m->io = 0;
  ASSERT_EQ(run("S $ZE=\"ERR^MAIN\""), -1);
  EXPECT_TRUE(m->trapArmed);
  // The buffer holds a length byte followed by the text, which is why the string starts at offset
  // 1 and the next check expects 8, the length of ERR^MAIN.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m->mem + kZErrorBuf + 1), m->mem[kZErrorBuf]), "ERR^MAIN");
  EXPECT_EQ(run("S $ERROR=\"" + std::string(31, 'x') + "\""), kErrOperand);
  EXPECT_EQ(m->mem[kZErrorBuf], 8) << "the old value stays";
  // An empty value disarms the trap that the earlier non-empty one armed.
  ASSERT_EQ(run("S $E=\"\""), -1);
  EXPECT_FALSE(m->trapArmed);
}

TEST_F(SetKill, KillForms) {
  ASSERT_EQ(run("S A=1,A(1)=2,A(1,5)=3,A(2)=4,B=5"), -1);
  ASSERT_EQ(run("K A(1)"), -1);
  // A keeps its value and still has A(2) below it, hence 11. A(1) takes A(1,5) with it, and A(2)
  // is left as a plain value.
  EXPECT_EQ(eval("$D(A)_\",\"_$D(A(1))_\",\"_$D(A(1,5))_\",\"_$D(A(2))"), "11,0,0,1");
  ASSERT_EQ(run("K A(9),Q"), -1) << "killing what does not exist is no error";
  ASSERT_EQ(run("K A"), -1);
  EXPECT_EQ(eval("$D(A)_$D(A(2))_B"), "005");
  // A false condition must stop the KILL without arguments. The second space marks it as having
  // none, so K:1 is read as the next command.
  ASSERT_EQ(run("K:0  K:1 B"), -1);
  EXPECT_EQ(eval("$D(B)"), "0");
  ASSERT_EQ(run("S A=1,B=2 K  S C=3"), -1) << "KILL with two spaces kills all";
  EXPECT_EQ(eval("$D(A)_$D(B)_C"), "003");
  ASSERT_EQ(run("K"), -1);
  EXPECT_EQ(m->sym.count, 0);
}

TEST_F(SetKill, ExclusiveKill) {
  ASSERT_EQ(run("S A=1,A(1)=2,B=3,B(1,2)=4,C=5,D(1)=6"), -1);
  ASSERT_EQ(run("K (A,D)"), -1);
  // Keeping a name keeps its whole tree: A(1) survives with A, and D(1) survives although D itself
  // has no value.
  EXPECT_EQ(eval("$D(A)_\",\"_$D(A(1))_$D(D(1))_$D(B)_$D(B(1,2))_$D(C)"), "11,11000");
  // B is set again so that a failing KILL which removed anything outside its list would show up
  // below.
  ASSERT_EQ(run("S B=1"), -1);
  EXPECT_EQ(run("K (A,1)"), kErrName);
  EXPECT_EQ(run("K (A,B(1))"), kErrName);
  EXPECT_EQ(run("K (A,^G)"), kErrName);
  EXPECT_EQ(run("K (A,B"), kErrParen);
  EXPECT_EQ(eval("$D(A)_\",\"_$D(A(1))_$D(B)_$D(D(1))"), "11,111") << "nothing killed";
  // The symbol index is a run of two-byte entries ending at routineEndTag, and symKey leads from
  // an entry to the byte that carries the mark. The failed commands above had already read A
  // before raising their error.
  for (uint16_t s = m->sym.indexStart; s < m->routineEndTag; s += 2) {
    EXPECT_EQ(m->mem[symKey(*m, s)] & kMarkBit, 0) << "marks cleared";
  }
  ASSERT_EQ(run("K (Q)"), -1) << "no node marked: all are killed";
  EXPECT_EQ(m->sym.count, 0);
}

TEST_F(SetKill, Lock) {
  m->test = kTestFalse;
  ASSERT_EQ(run("L ^G(1)"), -1);
  EXPECT_EQ(m->test, kTestFalse) << "no timeout: $TEST unchanged";
  ASSERT_EQ(run("L ^G(1):5"), -1);
  EXPECT_EQ(m->test, kTestTrue);
  m->test = kTestFalse;
  ASSERT_EQ(run("L (A,^B(1,2)):0"), -1);
  EXPECT_EQ(m->test, kTestTrue);
  ASSERT_EQ(run("L  L"), -1);
  EXPECT_EQ(run("L A(B)"), kErrUndefLocal);
  // No naked reference is in force here, although earlier lines locked ^G(1) and ^B(1,2).
  EXPECT_EQ(run("L ^(1)"), kErrNaked);
  EXPECT_EQ(run("L (A,^(1))"), kErrNaked);
  EXPECT_EQ(run("L (A,B"), kErrParen);
  EXPECT_EQ(run("L 1"), kErrName);
  EXPECT_EQ(m->sym.count, 0) << "LOCK sets no variable";
}

// X has no value of its own, so $D(X) is 10. Its first level collates as -2, -.5, 1, a, with
// numbers in numeric order before strings, and X(1,2) lies one level deeper.
class DataOrder : public vtest::VariablesTest {
 protected:
  void SetUp() override {
    VariablesTest::SetUp();
    ASSERT_EQ(run("S X(-2)=1,X(-.5)=2,X(1)=3,X(1,2)=4,X(\"a\")=5,Y=6"), -1);
  }
};

// The starting subscript need not exist: from -1 the next is -.5. At the end of a level $ORDER
// gives an empty string, but $NEXT gives -1.
TEST_F(DataOrder, Results) {
  struct Case {
    const char* expr;
    const char* result;
  } cases[] = {
      {"$D(X)", "10"},           {"$D(Y)", "1"},          {"$D(Z)", "0"},           {"$D(X(1))", "11"},
      {"$D(X(1,2))", "1"},       {"$D(X(2))", "0"},       {"$NEXT(X(-1))", "-.5"},  {"$ORDER(X(\"\"))", "-2"},
      {"$O(X(-2))", "-.5"},      {"$O(X(\"a\"))", ""},    {"$N(X(\"a\"))", "-1"},   {"$O(Y(\"\"))", ""},
      {"$O(X(1))", "a"},         {"$O(X(1,\"\"))", "2"},  {"$O(X(1,2))", ""},       {"$N(X(-3))", "-2"},
      {"$O(X(0))", "1"},         {"$O(X(\"\",1))", ""}, {"$O(W(\"\"))", ""},      {"$O(X(.5))", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.result) << c.expr;
}

// $ORDER takes an empty last subscript as the start of a level, but $NEXT and $DATA reject it.
// $ORDER and $NEXT also need a subscripted name.
TEST_F(DataOrder, Errors) {
  struct Case {
    const char* expr;
    const char* result;
  } cases[] = {
      {"$N(X(\"\"))", "error 47"}, {"$D(X(\"\"))", "error 47"}, {"$O(X)", "error 46"}, {"$N(Y)", "error 46"},
      {"$D(X(1)", "error 12"},    {"$O(1)", "error 23"},       {"$ZO(X(1))", "error 20"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.result) << c.expr;
  EXPECT_EQ(run("S X(\"\",1)=1"), kErrSubscript) << "empty subscripts only inside $ORDER";
}

TEST_F(DataOrder, WalkingALevel) {
  ASSERT_EQ(run("S S=\"\",L=\"\""), -1);
  // Four nodes need five rounds. The last one gets the empty string, which the condition keeps out
  // of L; a sixth would start again at -2.
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(run("S S=$O(X(S)) S:S'=\"\" L=L_S_\";\""), -1);
  }
  EXPECT_EQ(eval("L"), "-2;-.5;1;a;");
}

}  // namespace
