// The decoded engine against the text interpreter: sessions whose SET
// arguments the engine takes run in lockstep with a reference run, so that
// every stored record, every screen and every partition byte must agree.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../fuzz/fuzz_support.h"
#include "core/config_block.h"
#include "core/partition.h"
#include "core/startup.h"
#include "support/lockstep.h"

namespace tessera::testing {
namespace {

// Runs the typed lines at the prompt under the recorder; the run ends at
// the host's `budget`-th poll for an end.
Run typed(const std::string& lines, long budget = 5'000'000) {
  return [lines, budget](Recorder& rec) {
    fuzz::BoundedHost host(budget, 8u << 20);
    host.type(lines);
    uint8_t cfg[kConfigSize];
    std::memcpy(cfg, builtinConfig(), kConfigSize);
    cfg[kCfgStartupFlag] = 0;
    auto m = std::make_unique<Machine>();
    rec.attach(*m);
    int status = runInterpreter(*m, host, cfg);
    rec.finish(*m, host, status);
  };
}

// Whole numbers around every edge the rules draw: the 16-bit fast path, 9
// significant digits, 18 digits; written as the SET that gives each its
// kind of record (numeric text from a literal, a binary integer, a decimal
// number from the decimal path).
const std::vector<std::string> kOperands = {
    "0", "1", "7", "9973", "32767", "32768", "99991", "65535", "999999999", "1000000000",
    "123456789012", "999999999999999999", "0-1", "0-32768", "0-32769", "0-99989",
    "200*200", "32767*32767", "99991+0", "1000000000-1", "0-123456789012", "5+0", "0-1000000000",
    "2147483647", "9999999995", "12345678949", "12345678950"};

const char* kOps[] = {"+", "-", "*", "\\", "#", "&", "!", "<", ">", "=", "'&", "'!", "'<", "'>", "'="};

// A session: every pair of operands with operator op, each SET run three
// times (decoded from its second run on) and its result written.
std::string pairSession(const char* op) {
  std::string s;
  for (const std::string& a : kOperands) {
    for (const std::string& b : kOperands) {
      // Each SET on its own line, so that an error ends only its own.
      s += "S A=" + a + ",B=" + b + " F K=1:1:3 S Z=A" + op + "B\n";
      s += std::string("F K=1:1:3 S Y=Z") + op + "B" + op + "A\n";
      s += std::string("F K=1:1:3 S X=B") + op + "(A" + op + "B)\n";
      s += "W Z,\" \",Y,\" \",X,\" \",$S\n";
      s += std::string("F K=1:1:3 I A") + op + "B S T=K\n";
      s += "W $T,\" \" E  W \"else\"\n";
    }
  }
  return s;
}

TEST(DecodedEngine, EveryOperatorOnEveryKindOfWholeNumberAgreesWithTheReference) {
  for (const char* op : kOps) {
    uint64_t runs = 0;
    EXPECT_EQ(lockstep(typed(pairSession(op)), &runs), "") << "operator " << op;
    // Most pairs run decoded (those that error or leave the engine's
    // numbers fall back).
    EXPECT_GT(runs, kOperands.size() * kOperands.size()) << "operator " << op;
  }
}

// Texts that look alike: the same place holding other characters (XECUTE
// strings built anew, a routine line changed between runs), values that are
// not whole numbers, undefined names, and forms the engine refuses.
TEST(DecodedEngine, ChangedTextsAndUnusualValuesAgreeWithTheReference) {
  const char* sessions[] = {
      "S A=1 F I=1:1:5 X \"S Z=A+\"_I W Z\n",
      "S A=1 F I=1:1:4 X \"S Z=A\"_$E(\"+-*#\",I)_\"3\" W Z,\" \"\n",
      "ZI \"T S X=X+1,Y=X*3 Q\"\nS X=0 D T,T,T W X,Y\nZR ZI \"T S X=X-1,Y=X#3 Q\"\nD T,T,T W X,\" \",Y\n",
      "S A=\"12abc\",B=2 F K=1:1:3 S Z=A+B\nW Z\n",
      "S A=1.5,B=2 F K=1:1:3 S Z=A+B,W=B+B\nW Z,W\n",
      "K  S B=2 F K=1:1:3 S Z=B+B,Z=A+B\nW Z\n",
      "S A=5,B=0 F K=1:1:3 S Z=A\\B\nW Z\n",
      "S A=5,B=0 F K=1:1:3 S Z=A#B\nW Z\n",
      "S A=0-7,B=2 F K=1:1:3 S Z=A#B,Y=B#A,X=A\\B\nW Z,Y,X\n",
      "S A=100000000000,B=0-3 F K=1:1:3 S Z=A#B,Y=B#A\nW Z,\" \",Y\n",
      "S A=999999999999999999,B=9 F K=1:1:3 S Z=A*B\nW Z\n",
      "S A=1 F K=1:1:3 S Z=A+1E2,Y=A+007,X=A+1.0\nW Z,Y,X\n",
      "S A=1 F K=1:1:3 S ABCDEFG=A+1,AB(1)=A+1,Z=AB(1)+A\nW ABCDEFG,Z\n",
      "S A=1 F K=1:1:3 S:K>1 Z=A+K I K>2 S Y=A+K\nW Z,Y\n",
      "S A=1 F K=1:1:3 S @\"Z\"=A+K,Y=@\"A\"+K\nW Z,Y\n",
      "S A=1,B=2 F K=1:1:4 I K>2,A<B W K I K'>2 W \"n\",$T\n",
      "S A=3 F K=1:1:4 I A W K I 0 W \"never\"\nW $T\n",
      "S A=\"x\" F K=1:1:4 I A=K W K\nI A'=1 W \"ne\",$T\n",
      "S A=100000000000000 F K=1:1:4 I A=100000000000000 W K\nS A=2.5 F K=1:1:4 I A>K W K\n",
      "F K=1:1:4 I UNDEF>K W K\nW $T\n",
      "S A=1 F K=1:1:4 I A'&K,A W K I @\"A\" W \"i\"\n",
      "S A=1 F K=1:1:4 S Z=A'+K\nW $G(Z)\n",
  };
  for (const char* s : sessions) EXPECT_EQ(lockstep(typed(s)), "") << s;
}

// Subscripted locals as operands and targets, with subscripts of every kind
// of value: numbers of each sign and size (those of 13 digits are strings),
// decimal and binary records, strings, undefined nodes and subscripts.
TEST(DecodedEngine, SubscriptedLocalsAgreeWithTheReference) {
  std::string s = "F I=1:1:20 S A(I)=I*7#13,A(0-I)=I+I,B(I*1000000000)=I\n";
  const char* subs[] = {"0", "1", "7", "20", "0-1", "0-20", "99999*10000000", "1000000*1000000", "100000*10000000",
                        "0-999999999999", "999999999999", "1000000000000", "3000000000", "2.5", "\"abc\"", "\"\"",
                        "007"};
  for (const char* k : subs) {
    // Each on its own line, so that an undefined node ends only its own.
    s += std::string("S K=") + k + " F J=1:1:3 S A(K)=J+K,C(K)=A(K)#5,A(K+1)=J\n";
    s += "F J=1:1:3 S Z=A(K)+1\n";
    s += "F J=1:1:3 S Y=A(K)*B(K*1000000000)+A(1)\n";
    s += "W $G(Z),\" \",$G(Y),\" \",$D(A(K)),\" \",$D(C(K)),\" \",$S\n";
  }
  s += "F J=1:1:3 S Z=A(007)+A(0),A(12)=A(3)-A(4) I A(3)>A(4) W J\n";
  s += "K A F J=1:1:3 S Z=A(1)+1\nW $G(Z)\n";
  s += "S U(1)=5 F J=1:1:3 S Z=U(NOSUCH)+1\nW $G(Z)\n";
  s += "F J=1:1:4 S D(J)=J,D(J)=D(J)*D(J),E=D(J)'<J\nW D(4),E\n";
  uint64_t runs = 0;
  EXPECT_EQ(lockstep(typed(s), &runs), "");
  EXPECT_GT(runs, 50u);
}

// $ORDER and $DATA of locals as operands, alone as a SET value (a string
// from $ORDER, a binary integer from $DATA) and inside expressions: arrays
// whose subscripts are of every kind (zero, both signs, 9 and more
// characters, fractions, strings, a node with descendants only), the end of
// an array, undefined arrays and subscripts, the empty string compared with
// = and '= (and elsewhere, left to the text interpreter), and strings that
// are canonical numbers or look like one as operands and subscripts.
TEST(DecodedEngine, OrderAndDataOfLocalsAgreeWithTheReference) {
  struct Case {
    const char* session;
    bool decoded;
  };
  const Case cases[] = {
      {"F I=1:1:30 S A(I*7#31)=I\nS K=\"\",N=0 F J=1:1:40 S K=$O(A(K)) Q:K=\"\"  S N=N+A(K)#97,C=$D(A(K))\n"
       "W N,\" \",C,\" \",$S\n",
       true},
      {"F I=-5:1:5 S A(I)=I,A(I,1)=2\nS K=-6 F J=1:1:12 S L=K,K=$O(A(K)),D=$D(A(K))+$D(A(L)) W K,\":\",D,\" \"\n", true},
      {"S A(0)=1,A(999999999)=2,A(1000000000)=3,A(-99999999)=4,A(-100000000)=5\n"
       "S K=-200000000 F J=1:1:6 S K=$O(A(K)) W K,\" \" Q:K=\"\"\n",
       false},
      {"S A(1)=1,A(1.5)=2,A(2)=3,A(\"x\")=4,A(3)=5\nS K=0 F J=1:1:6 S K=$O(A(K)) W K,\" \" Q:K=\"\"\n", false},
      {"S A(1,1)=1,A(2)=2,A(3,5)=3\nF K=0:1:4 S X=$D(A(K)),Y=$D(A(K))*2+1,Z=$O(A(K)) W X,Y,\"/\",Z,\" \"\n", true},
      {"K  F K=1:1:3 S X=$D(NONE),Y=$D(NONE(K))\nW X,Y\nS Q=1 F K=1:1:3 S X=$D(Q)+$D(Q(1)),Y=$ORDER(A(K))\nW X,Y\n",
       true},
      {"S A(1)=1 F K=1:1:3 S X=$O(A(NOSUCH))\nW $G(X)\nF K=1:1:3 S X=$O(A)\nW $G(X)\n", false},
      {"S A(5)=1 F K=1:1:3 S X=$o(A(K)),Y=$Data(A(5))+$d(A(K))+$order(A(0))\nW X,Y\n", true},
      {"S A(5)=1 F K=1:1:3 S X=$OR(A(K)),Y=$DAT(A(5))\nW X,Y\n", false},
      {"F K=1:1:4 S X=K=\"\",Y=K'=\"\",Z=(K+1=\"\")+1 W X,Y,Z\nS E=\"\" F K=1:1:3 S X=E=\"\"+K\nW X\n", true},
      {"F K=1:1:3 S X=\"\"=K\nW X\nF K=1:1:3 S X=K+\"\"\nW X\nF K=1:1:3 S X=K<\"\"\nW X\nF K=1:1:3 S X=K=\"\"\"\"\nW X\n",
       false},
      {"F I=1:1:20 S A(I)=I\nS X=0 F I=1:1:20 S:I>10 X=X+I I X>50 S X=X-1\nW X\n", true},
  };
  for (const Case& c : cases) {
    uint64_t runs = 0;
    EXPECT_EQ(lockstep(typed(c.session), &runs), "") << c.session;
    if (c.decoded) {
      EXPECT_GE(runs, 3u) << c.session;
    }
  }
  std::string s;
  for (const char* v : {"12", "-7", "0", "007", "-0", "1.0", "123456789", "-12345678", "1234567890", " 5", "5 ", ""}) {
    s += std::string("K  S V=\"") + v + "\",A(V)=1 F K=1:1:3 S X=V+1,Y=V=12,Z=V*2,D=$D(A(V)),O=$O(A(V))\n";
    s += "W $G(X),$G(Y),$G(Z),$G(D),\"/\",$G(O),\" \",$S\n";
  }
  EXPECT_EQ(lockstep(typed(s)), "");
}

// Parenthesised groups of operands: first, last and alone in the
// expression, holding large, decimal, subscripted, string and undefined
// values, an error inside the group, and the forms left to the text
// interpreter (one operand, nesting, too many operands, a group not
// closed or followed by something else).
TEST(DecodedEngine, ParenthesisedGroupsAgreeWithTheReference) {
  struct Case {
    const char* session;
    bool decoded;
  };
  const Case cases[] = {
      {"S Y=0,Z=0 F I=1:1:50 S X=I*1000000000,Y=Y+X#7000000000000,Z=Z+(Y\\1000000000)#99991\nW Y,\" \",Z\n", true},
      {"S A=3,B=4,C=5 F K=1:1:4 S Z=(A+B)*C,Y=(A*B),X=A-(B-C)+(C#B)\nW Z,\" \",Y,\" \",X,\" \",$S\n", true},
      {"S A=32767,B=2 F K=1:1:4 S Z=(A*B)+(A+K)-A\nW Z,\" \",$S\n", true},
      {"S A=999999999,B=999999999 F K=1:1:4 S Z=1+(A*B)\nW Z\n", false},
      {"S A=5,B=9 F K=1:1:4 I (A<B)&(B'>K) W K\nF K=1:1:4 I (A+B-K-K-K) W K\nW $T\n", true},
      {"F I=1:1:9 S A(I)=I*I\nS N=0 F I=1:1:9 S N=N+(A(I)#7)*2\nW N\n", true},
      {"S A=5,B=0 F K=1:1:3 S Z=1+(A\\B)\nW Z\n", false},
      {"S A=\"2x\",B=3 F K=1:1:3 S Z=(A+B)*2,Y=(B+A)\nW Z,Y\n", false},
      {"K  S B=1 F K=1:1:3 S Z=(B+NOSUCH)*2\nW $G(Z)\n", false},
      {"S A=5 F K=1:1:3 S Z=(A)+1,Y=((A+1))*2,X=(1+2+3+4+5+6+7)+1\nW Z,Y,X\n", false},
      {"S A=5 F K=1:1:3 S Z=1+(A+1\nW $G(Z)\n", false},
      {"S A=5 F K=1:1:3 S Z=1+(A+1)A\nW $G(Z)\n", false},
      {"S A=5 F K=1:1:3 S Z=1+(A+1))\nW $G(Z)\n", false},
      {"S A=2.5 F K=1:1:3 S Z=1+(A+K),Y=(K+1.5)*2\nW Z,\" \",Y\n", false},
  };
  for (const Case& c : cases) {
    uint64_t runs = 0;
    EXPECT_EQ(lockstep(typed(c.session), &runs), "") << c.session;
    if (c.decoded) {
      EXPECT_GE(runs, 3u) << c.session;
    }
  }
}

// A place that held a new text each time (an XECUTE string built anew) is
// left alone for a while, then takes a text that stays: the same results
// either way, and the text that stays is run decoded in the end.
TEST(DecodedEngine, APlaceOfNewTextsTakesATextThatStays) {
  const char* s =
      "S X=0 F I=1:1:300 X \"S X=X+\"_I_\"#99991\"\n"
      "F I=1:1:300 X \"S X=X+7#99991\"\nW X\n";
  uint64_t runs = 0;
  EXPECT_EQ(lockstep(typed(s), &runs), "");
  EXPECT_GT(runs, 100u);
}

// With the stack nearly full the text interpreter runs the argument, so
// that error 1 arises at the same character: a SET run at every depth of
// a recursion that ends in error 1.
TEST(DecodedEngine, StackRoomAtEveryDepthAgreesWithTheReference) {
  const char* s =
      "ZI \"R S N=N+1,Z=N*2+N X \"\"S Y=N+Z,Y=Y#7 D R\"\"\"\n"
      "S N=0 D R\nW N,\" \",Z,\" \",Y\n"
      "S N=0 X \"F K=1:1 S N=N+K,Z=N#11 X \"\"S Y=N+Z D R\"\"\"\nW N,Z,Y\n";
  EXPECT_EQ(lockstep(typed(s)), "");
}

// FOR bodies of one SET command whose arguments are all decoded run from
// those forms: loops of every kind of step, nested, in XECUTE texts (the
// same place holding another text on the next XECUTE), with the control
// variable set in the body, with values that leave the engine's numbers
// part-way through the body (the text interpreter takes over at that
// argument), with an error part-way through in direct mode and under a
// trap in a routine.  `bodies`: whether the engine must have run some.
TEST(DecodedEngine, ForBodiesOfDecodedSetsAgreeWithTheReference) {
  struct Case {
    const char* session;
    bool bodies;
  };
  const Case cases[] = {
      {"S X=0,Y=0 F I=1:1:50 S X=X+I#99991,Y=Y*3+I#99989\nW X,\" \",Y\n", true},
      {"S X=0 F I=10:-1:1 S X=X*2+I,Y=I\nF I=1:3:40 S X=X-I\nW X,\" \",Y,\" \",I\n", true},
      {"S X=0 F I=32760:1:32800 S X=I+1,Y=X*2\nW X,\" \",Y,\" \",I\n", true},
      {"S X=0 F I=1:1.5:20 S X=X+1\nF I=1:1 S X=X+1 Q:X>30\nW X,\" \",I\n", true},
      {"S X=0 F I=1:1:30 S I=I+1,X=X+I\nW X,\" \",I\n", true},
      {"S X=0,Y=0 F J=1:1:5 F I=1:1:20 S X=X+I,Y=J*I\nW X,\" \",Y\n", true},
      {"S X=0,Y=0 F J=1:1:3 X \"F I=1:1:20 S X=X+I,Y=J*I\"\nW X,\" \",Y\n", true},
      {"S X=0 F J=1:1:6 X \"F I=1:1:20 S X=X+\"_J_\",Y=J*I\"\nW X,\" \",Y\n", true},
      {"S X=1,Y=0 F I=1:1:40 S Y=Y+1,X=X*7+I\nW X,\" \",Y\n", true},
      {"S X=1,Y=0 F I=1:1:40 S X=X*7+I,Y=Y+1\nW X,\" \",Y\n", true},
      {"S X=1,Y=0 F I=1:1:40 S Y=Y+1,X=X*7+I,Z=Y*2\nW X,\" \",Y,\" \",Z\n", true},
      {"S B=3,X=0 F I=1:1:5 S X=X+1,C=B-I,Y=X#C\nW X,\" \",C,\" \",$G(Y)\n", false},
      {"S B=9,X=0 F I=1:1:20 S X=X+1,C=B-I,Y=X#C\nW X,\" \",C,\" \",$G(Y)\n", true},
      {"S X=0,A(1)=5 F I=1:1:9 S A(I+1)=A(I)*2,X=X+A(I)\nW X,\" \",$D(A(10))\n", false},
      {"S X=0,A(1)=5 F I=1:1:9 S N=I+1,A(N)=A(I)*2,X=X+A(I)\nW X,\" \",A(10)\n", true},
      {"ZI \"T S $ZE=\"\"E\"\" F I=1:1:9 S X=X+1,C=6-I,Y=X#C\"\nZI \"E W \"\"trap \"\",X,\"\" \"\",$ZE Q\"\n"
       "S X=0 D T W X\n",
       true},
      // Bodies the engine leaves to the text interpreter.
      {"F I=1:1:9 S X=I+1 S Y=X+1\nF I=1:1:9 S:I>3 X=I+1\nF I=1:1:9 S Z=I+1 ;c\nW X,Y,Z\n", false},
      {"F I=1:1:9 SET X=I+1\nF I=1:1:9 S  X=I+1\nF I=1:1:9 S X=I+1,@\"Y\"=I\nW X,Y\n", false},
  };
  for (const Case& c : cases) {
    uint64_t bodies = 0;
    EXPECT_EQ(lockstep(typed(c.session), nullptr, &bodies), "") << c.session;
    if (c.bodies) {
      EXPECT_GT(bodies, 0u) << c.session;
    }
  }
}

// FOR bodies of several commands: SETs, QUITs with a condition (ending the
// innermost FOR, at the line end or before more commands), IFs (setting
// $TEST and ending the body when false), the body of the inner of two
// FORs, values that leave the engine's numbers in a condition or part-way
// through a SET (the text interpreter takes over there), and the bodies
// left to the text interpreter (a QUIT with an argument, an IF of two
// arguments, ELSE, a comment, trailing spaces).
TEST(DecodedEngine, ForBodiesOfSeveralCommandsAgreeWithTheReference) {
  struct Case {
    const char* session;
    bool bodies;
  };
  const Case cases[] = {
      {"S X=0 F I=1:1 S X=X+I Q:X>100  S Y=X*2\nW X,\" \",Y,\" \",I\n", true},
      {"S X=0 F I=1:1 S X=X+I Q:X>100\nW X,\" \",I\nS X=0 F I=1:1 Q:X'<50  S X=X+I\nW X,\" \",I\n", true},
      {"S X=0,Y=0 F I=1:1:30 I I#3=0 S X=X+I,Y=Y+1\nW X,\" \",Y,\" \",$T\nF I=1:1:9 I I>20 S Y=0\nW $T,Y\n", true},
      {"S X=0,Y=0 F I=1:1:30 S Y=Y+1 I I#4 S X=X+1 Q:X>15  S Y=Y*2#1000\nW X,\" \",Y,\" \",I,$T\n", true},
      {"S X=0 F I=1:1:20 I I<15 S X=X+1\nW $T,X\nF I=1:1:20 I I>15 S X=X+1\nW $T,X\n", true},
      {"S X=0,Y=0 F J=1:1:4 X \"F I=1:1:20 S X=X+I Q:X>50  S Y=Y+I\"\nW X,\" \",Y\n", true},
      // The store that finds no room (error 31) part-way through a body: in
      // direct mode, and under a trap in a routine, which goes on after it.
      {"K  S X=0 F I=1:1 S X=X+1,A(I)=I+1 Q:I>100000  S Y=I+0\nW X,\" \",$D(A(X)),\" \",$S\n", true},
      {"ZI \"T S $ZE=\"\"E\"\" F I=1:1 S X=X+1,A(I)=I+1 Q:I>100000  S Y=I+0\"\n"
       "ZI \"E W \"\"trap \"\",X,\"\" \"\",$ZE K A Q\"\nK  S X=0 D T W X\n",
       true},
      {"S X=0 F J=1:1:5 F I=1:1 S X=X+1 Q:I'<J\nW X,\" \",I,\" \",J\n", true},
      {"F I=1:1:20 S A(I)=I\nS A(12)=2.5,X=0 F I=1:1:20 S X=X+1 Q:A(I)>10  S Y=I+0\nW X,\" \",Y,\" \",I\n", true},
      {"F I=1:1:20 S A(I)=I\nS A(12)=\"s\",X=0 F I=1:1:20 S X=X+1,Z=A(I)+1,W=I+0 Q:Z>30  I W>2 S V=W+1\n"
       "W X,\" \",Z,\" \",W,\" \",V\n",
       true},
      // Bodies the engine leaves to the text interpreter.
      {"S X=0 F I=1:1:30 S X=X+1 Q:I>20  S:I>5 X=X+1\nW X\n", false},
      {"S X=0 F I=1:1:5 S X=X+1 Q:I>2 S Y=1\nW X\n", false},
      {"S X=0 F I=1:1:9 I I>2,I<5 S X=X+1\nW X\nF I=1:1:9 I I>5 S X=1 E  S Y=2\nW X,$G(Y)\n", false},
      {"S X=0 F I=1:1:9 S X=X+1 Q:I>5  ;c\nW X\nF I=1:1:9 S X=X+1 Q:I>5  \nW X\n", false},
  };
  for (const Case& c : cases) {
    uint64_t bodies = 0;
    EXPECT_EQ(lockstep(typed(c.session), nullptr, &bodies), "") << c.session;
    if (c.bodies) {
      EXPECT_GT(bodies, 0u) << c.session;
    }
  }
}

// The $ORDER loop over an array, in a routine under a trap and with the
// end of the run falling at every kind of point: the same polls, the same
// values, the same end of each FOR.
TEST(DecodedEngine, AnOrderLoopPollsAndEndsWhereTheTextInterpreterDoes) {
  const char* s =
      "ZI \"T F I=1:1:300 S A(I)=I*7#1013\"\n"
      "ZI \" S X=0,C=0 F J=1:1:20 S K=\"\"\"\" F N=1:1 S K=$O(A(K)) Q:K=\"\"\"\"  S X=X+A(K)#99991,C=C+$D(A(K))\"\n"
      "ZI \" W X,\"\" \"\",C,\"\" \"\",N\"\n"
      "D T\n";
  for (long budget : {60L, 301L, 1000L, 1777L, 4003L, 40000L}) {
    uint64_t bodies = 0;
    EXPECT_EQ(lockstep(typed(s, budget), nullptr, &bodies), "") << "budget " << budget;
    if (budget >= 1000) {
      EXPECT_GT(bodies, 0u) << "budget " << budget;
    }
  }
}

// The run ends at a given poll for an end (the host's budget): with a loop
// whose body runs decoded, the end falls at the same iteration, with the
// same values stored, only when the keyboard is polled as often and at the
// same points as the text interpreter polls it.
TEST(DecodedEngine, ADecodedBodyPollsWhereTheTextInterpreterPolls) {
  const char* s = "S X=0,Y=0 F J=1:1:100 F I=1:1:1000 S X=X+I#99991,Y=Y*3+I#99989\n";
  for (long budget : {40L, 41L, 200L, 1001L, 1234L, 5003L, 40000L}) {
    uint64_t bodies = 0;
    EXPECT_EQ(lockstep(typed(s, budget), nullptr, &bodies), "") << "budget " << budget;
    if (budget >= 200) {
      EXPECT_GT(bodies, 0u) << "budget " << budget;
    }
  }
}

// With the stack nearly full the text interpreter runs the body's
// arguments, so that error 1 arises at the same character: a recursion
// that runs a decoded body at every level until the stack is full.
TEST(DecodedEngine, DecodedBodiesAtEveryDepthAgreeWithTheReference) {
  const char* s =
      "ZI \"R F K=1:1:3 S N=N+K,Z=N#11,A(N)=K+N\"\nZI \" D R\"\n"
      "S N=0 D R\nW N,\" \",Z,\" \",$D(A(N))\n";
  uint64_t bodies = 0;
  EXPECT_EQ(lockstep(typed(s), nullptr, &bodies), "");
  EXPECT_GT(bodies, 10u);
}

}  // namespace
}  // namespace tessera::testing
