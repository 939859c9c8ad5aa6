// The decoded engine against the text interpreter: sessions whose SET
// arguments the engine takes run in lockstep with a reference run, so that
// every stored record, every screen and every partition byte must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../fuzz/fuzz_support.h"
#include "base/config_block.h"
#include "base/partition.h"
#include "core/startup.h"
#include "engine/decoded.h"
#include "globals/file_create.h"
#include "support/lockstep.h"

namespace tessera::testing {
namespace {

// The bytes of a host file.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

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
      "S A=1 F K=1:1:4 S Z=A'+K\nW:$D(Z)#2 Z\n",
  };
  for (const char* s : sessions) EXPECT_EQ(lockstep(typed(s)), "") << s;
}

// Decimal records of every length the engine reads and writes: results of
// 9 to 18 digits of either sign (the mantissa's bytes in one word, or a
// first byte and eight more), stored and read back by the next operation.
TEST(DecodedEngine, LongDecimalRecordsAgreeWithTheReference) {
  const char* sessions[] = {
      "S A=1 F D=1:1:18 S A=A*10+7,B=0-A,C=A+A,E=B-A,G=C\\3 W A,\" \",B,\" \",C,\" \",E,\" \",G,!\n",
      "S A=9 F D=1:1:18 S A=A*10+9,B=A-1,C=0-B*2 W A,\" \",B,\" \",C,!\n",
      "S A=123456789 F D=1:1:10 S A=A*10,B=A+5,C=A#1000000007,E=0-A\\7 W A,\" \",B,\" \",C,\" \",E,!\n",
  };
  for (const char* session : sessions) {
    uint64_t runs = 0;
    EXPECT_EQ(lockstep(typed(session), &runs), "") << session;
    EXPECT_GT(runs, 20u) << session;
  }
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
    s += "W:$D(Z)#2 Z W \" \" W:$D(Y)#2 Y W \" \",$D(A(K)),\" \",$D(C(K)),\" \",$S\n";
  }
  s += "F J=1:1:3 S Z=A(007)+A(0),A(12)=A(3)-A(4) I A(3)>A(4) W J\n";
  s += "K A F J=1:1:3 S Z=A(1)+1\nW:$D(Z)#2 Z\n";
  s += "S U(1)=5 F J=1:1:3 S Z=U(NOSUCH)+1\nW:$D(Z)#2 Z\n";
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
      {"S A(1)=1 F K=1:1:3 S X=$O(A(NOSUCH))\nW:$D(X)#2 X\nF K=1:1:3 S X=$O(A)\nW:$D(X)#2 X\n", false},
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
    s += "W:$D(X)#2 X W:$D(Y)#2 Y W:$D(Z)#2 Z W:$D(D)#2 D W \"/\" W:$D(O)#2 O W \" \",$S\n";
  }
  EXPECT_EQ(lockstep(typed(s)), "");
}

// Locals subscripted by a local holding a text, and by a string literal,
// as operands, $DATA and $ORDER arguments and SET targets (new nodes made
// and old ones changed): texts that are canonical numbers and texts that
// only look like one stay what the rules make of them, and the empty
// string, a control character and a key too long are errors (the text
// interpreter's, at its own place) on each line that meets them.
TEST(DecodedEngine, TextSubscriptsAgreeWithTheReference) {
  const char* keys[] = {"\"fox\"", "\"01\"", "\"1E2\"", "\"-0\"", "\".5\"", "\"-.5\"", "\"1.50\"", "\"12\"",
                        "\"a b\"", "\"~\"", "\" \"", "\"\"", "$C(1)_\"a\"", "\"a\"_$C(127)", "$J(\"\",240)",
                        "$J(\"\",244)", "$J(\"z\",255)", "\"123456789012\"", "\"1234567890123\"", "1.5", "2.5*3"};
  std::string s = "S W(1)=1,W(\"fox\")=5,W(\"fox\",1)=2\n";
  for (const char* k : keys) {
    // Each on its own line, so that an error ends only its own.
    s += std::string("S K=") + k + " F J=1:1:6 S:J<3!'$D(W(K)) W(K)=0 S W(K)=W(K)+J,C(K)=W(K)#5,D=$D(W(K))+$D(C(K))\n";
    s += "F J=1:1:3 S X=W(K)*2+$D(W(K)),Y=$O(W(K)),Z=$P(W(K)_\",\"_K,\",\",2)\n";
    s += "W:$D(X)#2 X W:$D(Y)#2 \" \",Y W:$D(Z)#2 \" \",$L(Z) W \" \",$D(C(K)),\" \",$S,!\n";
  }
  const char* literals[] = {"\"fox\"", "\"01\"", "\".5\"", "\"-0\"", "\"12345678\"", "\"a b\"", "\"x\"\"y\"",
                            "\"abcdefghi\"", "\"\""};
  for (const char* k : literals) {
    s += std::string("F J=1:1:6 S:J<3!'$D(V(") + k + ")) V(" + k + ")=0 S V(" + k + ")=V(" + k + ")+J,T=$D(V(" + k +
         "))+V(" + k + ")\n";
    s += std::string("W:$D(T)#2 T W \" \",$D(V(") + k + ")),\" \",$S,!\n";
  }
  s += "S K=\"\" F N=1:1 S K=$O(W(K)) Q:K=\"\"  W $L(K),\":\",W(K),\" \"\n";
  s += "S K=\"\" F N=1:1 S K=$O(V(K)) Q:K=\"\"  W K,\":\",V(K),\" \"\n";
  uint64_t runs = 0, bodies = 0;
  EXPECT_EQ(lockstep(typed(s), &runs, &bodies), "");
  EXPECT_GT(runs, 400u);
  EXPECT_GT(bodies, 40u);
}

// The negated $DATA of nodes of all four values, of an unsubscripted and
// an undefined name, and the negated $ORDER, as operands, conditions and
// (left to the text interpreter) alone as a SET value.
TEST(DecodedEngine, NegatedFunctionOperandsAgreeWithTheReference) {
  const char* s =
      "S A(1)=1,A(2,1)=1,A(3)=1,A(3,1)=1,B=1,X=0,Y=0,Z=0\n"
      "F K=0:1:4 S X=X*10+'$D(A(K)),Y='$D(A(K))+Y*3,Q='$D(B)+'$D(NONE)+'$D(A) S:'$D(A(K)) Z=Z+K I '$D(A(K)) S P=K\n"
      "W X,\" \",Y,\" \",Z,\" \",Q,\" \",P,\" \",$T,!\n"
      "F K=0:1:3 S X='$O(A(K))+K,Y='$O(A(K))=0 W X,Y,\" \"\n"
      "F K=0:1:3 S X='$D(A(K)),Y='$O(A(K)) W X,Y,\" \"\n"
      "F K=0:1:3 Q:'$D(A(K+1))  S Z=K\nW Z,!\n";
  uint64_t runs = 0;
  EXPECT_EQ(lockstep(typed(s), &runs), "");
  EXPECT_GT(runs, 20u);
}

// SET commands with a condition in FOR bodies: true and false (passing
// over the arguments, at the line end and before more commands), a
// condition that leaves the engine's numbers or errs (undefined, division
// by zero; in direct mode and under a trap), an argument falling back
// after a true condition, and the forms left to the text interpreter.
TEST(DecodedEngine, ConditionalSetsInBodiesAgreeWithTheReference) {
  struct Case {
    const char* session;
    bool bodies;
  };
  const Case cases[] = {
      {"S X=0,Y=0 F I=1:1:30 S:I#2 X=X+I S:I#3=0 Y=Y+I,Z=I\nW X,\" \",Y,\" \",Z,\" \",$T\n", true},
      {"S X=0,Y=0 F I=1:1:30 S:I#2 X=X+I Q:X>100  S:I>5 Y=Y+1\nW X,\" \",Y,\" \",I\n", true},
      {"S X=0 F I=1:1:30 I I>3 S:I#4=0 X=X+1\nW X,\" \",$T\n", true},
      {"S X=0,A(3)=1 F I=1:1:6 S:A(I)>0 X=X+1\nW X,!\nS X=0 F I=1:1:6 S:6\\(I-3) X=X+1\nW X\n", false},
      {"S X=0,S=\"ab\" F I=1:1:6 S:I>2 X=X+I,Y=S+I,Z=X\nW X,\" \",Y,\" \",Z\n", false},
      {"S X=0 F I=1:1:9 S:I>4 X=X+1,Y=$P(\"a,b,c\",\",\",I#3+1)\nW X,Y\n", true},
      {"S X=\"\" F I=1:1:9 S:X=\"\"!(I<4) X=I S:X'=\"\" Y=I\nW X,Y\n", true},
      {"ZI \"T S $ZE=\"\"E\"\",X=0 F I=1:1:9 S:6\\(5-I) X=X+1\"\nZI \"E W \"\"trap \"\",X,\"\" \"\",I,\"\" \"\",$ZE Q\"\n"
       "D T W X\n",
       false},
      // Left to the text interpreter: two spaces, indirection, a condition without form.
      {"F I=1:1:9 S:I>3  X=I\nF I=1:1:9 S:I>3 @\"X\"=I\nF I=1:1:9 S:@\"I\">3 X=I\nW X\n", false},
  };
  for (const Case& c : cases) {
    uint64_t bodies = 0;
    EXPECT_EQ(lockstep(typed(c.session), nullptr, &bodies), "") << c.session;
    if (c.bodies) {
      EXPECT_GT(bodies, 0u) << c.session;
    }
  }
}

// A SET of one whole-number literal is stored as the text interpreter
// stores the literal's canonical text (numeric text, not a number), into
// plain, subscripted and new targets.
TEST(DecodedEngine, SetsOfOneLiteralStoreItsTextAsTheReferenceDoes) {
  const char* s =
      "F I=1:1:4 S X=0,Y=007,Z=123456789,V=000000001,A(I)=5,B(\"k\")=12,C=1234567890,D=1.5 W $S,\" \"\n"
      "W X,Y,Z,V,A(4),B(\"k\"),C,D,\" \",X_Y_V,!\n"
      "F I=1:1:4 X \"S E=7\" S F=E_E\nW F,!\n";
  uint64_t runs = 0, bodies = 0;
  EXPECT_EQ(lockstep(typed(s), &runs, &bodies), "");
  EXPECT_GT(runs, 15u);
}

// A word count over text-subscripted nodes, at every depth of the stack.
TEST(DecodedEngine, WordCountBodiesAtEveryDepthAgreeWithTheReference) {
  const char* s =
      "ZI \"R F K=1:1:4 S T=$P(S,\"\" \"\",N+K#5+1) S:'$D(W(T)) W(T)=0 S W(T)=W(T)+1,N=N+1\"\nZI \" D R\"\n"
      "S N=0,S=\"the quick brown fox the\" D R\nW N,\" \",W(\"the\"),\" \",$O(W(\"\")),!\n";
  uint64_t bodies = 0;
  EXPECT_EQ(lockstep(typed(s), nullptr, &bodies), "");
  EXPECT_GT(bodies, 10u);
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
      {"K  S B=1 F K=1:1:3 S Z=(B+NOSUCH)*2\nW:$D(Z)#2 Z\n", false},
      {"S A=5 F K=1:1:3 S Z=(A)+1,Y=((A+1))*2,X=(1+2+3+4+5+6+7)+1\nW Z,Y,X\n", false},
      {"S A=5 F K=1:1:3 S Z=1+(A+1\nW:$D(Z)#2 Z\n", false},
      {"S A=5 F K=1:1:3 S Z=1+(A+1)A\nW:$D(Z)#2 Z\n", false},
      {"S A=5 F K=1:1:3 S Z=1+(A+1))\nW:$D(Z)#2 Z\n", false},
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

// One place (the first argument of typed lines) takes forms of every kind
// in turn: a whole-number form, a $ORDER stored alone, a string form, a
// string form giving a number, and back, each run decoded before the next
// text comes; what one kind leaves in the slot must not show in the next.
TEST(DecodedEngine, OnePlaceTakingEveryKindOfFormAgreesWithTheReference) {
  const char* s =
      "S S=0,T=\"\",C=0,K=0 F I=1:1:9 S A(I)=I,L(I)=$E(\"abcdefghij\",1,I)\n"
      "S X(0)=\"S K=$O(A(K))\",X(1)=\"S S=S+($L(L(K))*K)\",X(2)=\"S T=T_$E(L(K),1,2)\"\n"
      "S X(3)=\"S S=S+K#97\",X(4)=\"S C=$D(A(K))+C\"\n"
      "F R=1:1:3 F I=0,1,0,2,3,0,4,1,0 F J=1:1:3 X X(I) S:K=\"\" K=1\n"
      "W S,\" \",T,\" \",C,\" \",K\n";
  uint64_t runs = 0;
  EXPECT_EQ(lockstep(typed(s), &runs), "");
  EXPECT_GT(runs, 20u);
}

// A decoded SET keeps the entries of its plain locals from run to run
// while no entry leaves its place: sessions where they leave it between
// two runs of the same text (a KILL of the name, of all names, an exclusive
// KILL, a freed block taken by another name, a value too large for its
// entry, a string or a fraction in its place), where new names shift the
// index around them, and where error 1 ends a recursion that does so.
TEST(DecodedEngine, KeptEntriesThatLeaveTheirPlaceAgreeWithTheReference) {
  const char* sessions[] = {
      // KILL of an operand and of the target, the same text run again.
      "S X=1,Y=2 F I=1:1:5 S Z=X+Y*2,X=Z#7+I\nK X S W=7,X=3\nF I=1:1:5 S Z=X+Y*2,X=Z#7+I\nW X,\" \",Z,\" \",W\n",
      "S Y=5 F I=1:1:4 S X=Y+I*2\nK X S W=9\nF I=1:1:4 S X=Y+I*2\nW X,\" \",W\nK Y S V=1,Y=8\nF I=1:1:4 S X=Y+I*2\nW X,V\n",
      // Inside one FOR: the operand killed and made again every few steps.
      "S X=0,Y=1 F I=1:1:40 S X=X+Y*3#99991 K:I#5=0 Y S:I#5=0 Y=I,Q(I)=I\nW X,\" \",Y\n",
      // KILL of all names, and an exclusive KILL, between runs.
      // (Binary records throughout, so that no entry moves for a larger
      // one, and made in another order after the KILL.)
      "S X=0+0,Y=1+0 F I=1:1:6 S X=X+Y+I#9991,Y=Y*3+I#9989\nK  S W=\"a string taking their places\",Y=4+0,X=2+0\nF I=1:1:6 S X=X+Y+I#9991,Y=Y*3+I#9989\nW X,\" \",Y\n",
      "S X=0,Y=1 F I=1:1:6 S X=X+Y+I#99991,Y=Y*3+I#99989\nK  S Y=4,X=2\nF I=1:1:6 S X=X+Y+I#99991,Y=Y*3+I#99989\nW X,\" \",Y\n",
      "S X=0,Y=1,A=1,B=2 F I=1:1:6 S X=X+Y+I#99991,Y=Y*3+I#99989\nK (X) S Y=3,C=5\nF I=1:1:6 S X=X+Y+I#99991,Y=Y*3+I#99989\nW X,\" \",Y,\" \",C\n",
      // KILL of all names inside the FOR, the names made again in the
      // other order: each takes the other's old entry.
      "S X=0+0,Y=1+0 F I=1:1:9 S X=X+Y+I#9991,Y=Y*3+I#9989 K:I=4  S:'$D(I) Y=4+0,X=2+0,I=4+0\nW X,\" \",Y\n",
      // The target's record outgrowing its entry: binary to decimal to 18
      // digits, a long string in its place, a fraction, then numbers again.
      "S X=1 F I=1:1:30 S X=X*9+I\nW X,!\nS X=1 F I=1:1:12 S X=X*9+I S:I=6 X=\"a string long enough to move it\"\nW X,!\n",
      "S X=1,Y=0 F I=1:1:20 S Y=X+I,X=Y*3#99991 S:I#4=0 X=X/8\nW X,\" \",Y\n",
      // New names made between runs and inside the loop, entries of
      // other names freed and taken again.
      "S X=0 F I=1:1:30 S X=X+I#9973 X \"S N\"_I_\"=I\" K:I#3=0 @(\"N\"_(I-1))\nW X,\" \",$D(N30),$D(N29)\n",
      "S A=1,B=2 F I=1:1:20 S A=A+B#99,B=B*2+A#97 S C(I)=A K:I#2 C\nW A,\" \",B,\" \",$D(C)\n",
      // The same text at the prompt after the names changed each time.
      "S P=1 F I=1:1:3 S Q=P+I,P=Q*2\nK P S P=1.5\nF I=1:1:3 S Q=P+I,P=Q*2\nS P=\"x\"\nF I=1:1:3 S Q=P+I,P=Q*2\nW P,\" \",Q\n",
      // The FOR's control variable killed and made again in the body, in
      // another entry, or as a string or a larger number.
      "S X=0,Y=1 F I=1:1:12 S X=X+I*2#9973 K:I=4 Y,I S:'$D(I) W=\"moved\",I=7,Y=2\nW X,\" \",I,\" \",Y\n",
      "S X=0 F I=1:1:12 S X=X+I#9973 K:I=5  S:'$D(I) I=6,Z=1\nW X,\" \",I,\" \",Z\n",
      "S X=0 F I=1:1:12 S X=X+I#9973 K:I=4 I S:'$D(I) J=99+0,I=7+0\nW X,\" \",I,\" \",J\n",
      "S X=0 F I=1:1:12 S X=X+I#9973 S:I=5 I=\"5\" S:I=8 I=40000\nW X,\" \",I\n",
      // Error 1 in a recursion whose SETs kill and make their names again.
      "ZI \"R S N=N+1,Z=N*2+N K:N#3=0 Z S:N#3=0 Z=1 D R\"\nS N=0 D R\nW N,\" \",Z\n",
  };
  for (const char* session : sessions) {
    uint64_t runs = 0;
    EXPECT_EQ(lockstep(typed(session), &runs), "") << session;
    EXPECT_GT(runs, 3u) << session;
  }
  // Run as routine TM from the start-up line, where the block of a name
  // killed in the body is the one the next new name takes.  The FOR's own
  // step is the text interpreter's in both runs, so its results are
  // checked too.
  struct Routine {
    const char* text;
    const char* result;
  };
  const Routine routines[] = {
      {"TM\tS X=0 F I=1:1:12 S X=X+I#9973 K:I=4 I S:'$D(I) J=99+0,I=7+0\r\n\tW X,\" \",I,\" \",J,! Q\r\n",
       "60 12 99"},
      {"TM\tS X=0,Y=5 F I=1:1:12 S X=X+Y#9973 K:I=4 Y S:'$D(Y) J=99+0,Y=7+0\r\n\tW X,\" \",Y,\" \",J,! Q\r\n",
       "76 7 99"},
      {"TM\tS Y=5 F I=1:1:12 S X=Y+I#9973 K:I=4 X S:'$D(X) J=99+0\r\n\tW X,\" \",J,! Q\r\n", "17 99"},
  };
  std::string errors = slurp(std::filesystem::path(TESSERA_BINARY_DIR) / "bin" / "ERRORS.DAT");
  for (const Routine& r : routines) {
    std::string tm = std::string(r.text) + '\x1a';
    tm.resize((tm.size() + 127) / 128 * 128, '\x1a');
    auto run = [&](Recorder& rec) {
      fuzz::BoundedHost host(5'000'000, 8u << 20);
      host.writeFile(2, "ERRORS.DAT", errors);
      host.writeFile(2, "TM.MMP", tm);
      auto m = std::make_unique<Machine>();
      rec.attach(*m);
      int status = runInterpreter(*m, host, builtinConfig());
      rec.finish(*m, host, status);
    };
    EXPECT_EQ(lockstep(run), "") << r.text;
    Recorder usual(false);
    run(usual);
    EXPECT_NE(usual.trace.screen.find(r.result), std::string::npos) << r.text << usual.trace.screen;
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
      {"S B=3,X=0 F I=1:1:5 S X=X+1,C=B-I,Y=X#C\nW X,\" \",C,\" \" W:$D(Y)#2 Y\n", false},
      {"S B=9,X=0 F I=1:1:20 S X=X+1,C=B-I,Y=X#C\nW X,\" \",C,\" \" W:$D(Y)#2 Y\n", true},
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
      {"S X=0 F I=1:1:9 I I>2,I<5 S X=X+1\nW X\nF I=1:1:9 I I>5 S X=1 E  S Y=2\nW X W:$D(Y)#2 Y\n", false},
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

// The step of a loop whose body is one SET, at the edges of the small
// integers the step is made over in the variable's record: limits at and
// just past them, steps that leave them (and steps of more than 9 digits),
// negative and fractional steps, a control variable the body sets to a
// large, fractional or string value, or kills through the next FOR
// parameter, and a body that ends the loop by setting the variable past
// the limit.
TEST(DecodedEngine, StepsOfAOneSetBodyAtTheirEdgesAgreeWithTheReference) {
  struct Case {
    const char* session;
    const char* want;  // what the session writes
  };
  const Case cases[] = {
      {"S X=0 F I=32760:1:32767 S X=X+I#99991\nW X,\" \",I\n", "62126 32767"},
      {"S X=0 F I=32760:3:32767 S X=X+I#99991\nW X,\" \",I\n", "98289 32766"},
      {"S X=0 F I=32765:1:32770 S X=X+I#99991\nW X,\" \",I\n", "96614 32770"},
      {"S X=0 F I=-32760:-1:-32768 S X=X+I#99991\nW X,\" \",I\n", "5097 -32768"},
      {"S X=0 F I=-32765:-2:-32771 S X=X+I#99991\nW X,\" \",I\n", "68910 -32771"},
      {"S X=0 F I=5:-2:-7 S X=X*3+I\nW X,\" \",I\n", "4379 -7"},
      {"S X=0 F I=-5:-1 S X=X+I Q:X<-100\nW X,\" \",I\n", "-110 -15"},
      {"S X=0 F I=1:32767:100000 S X=X+1\nW X,\" \",I\n", "4 98302"},
      {"S X=0 F I=999999990:3:999999999 S X=X+1\nW X,\" \",I\n", "4 999999999"},
      // Past 9 digits the sum is rounded to 9 and stays at 1000000000.
      {"S X=0 F I=999999990:3 S X=X+1 Q:X>8\nW X,\" \",I\n", "9 1000000000"},
      {"S X=0 F I=1:999999999:3000000000 S X=X+1\nW X,\" \",I\n", "4 3000000000"},
      {"S X=0 F I=1:.5:20 S X=X+1\nF I=10:-.25:5 S X=X+1\nW X,\" \",I\n", "60 5"},
      {"S X=0 F I=1:1:30 S X=X+1,I=I*1000\nW X,\" \",I\n", "1 1000"},
      {"S X=0 F I=1:1:30 S X=X+1,I=I+.5\nW X,\" \",I\n", "20 30"},
      {"S X=0 F I=1:1:30 S X=X+1,I=I_\"a\"\nW X,\" \",I\n", "30 30a"},
      {"S X=0 F I=1:1:30 S X=X+1,I=I+20\nW X,\" \",I\n", "2 42"},
      {"S X=0 F I=1:1:30 S X=X+I F I=1:1:3 K I\nW X W:$D(I) \" \",I\n", "ERR: 03"},
      {"S X=0 F I=1:1:10,20:-1:15,40 S X=X*2+I#99991\nW X,\" \",I\n", "63072 40"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lockstep(typed(c.session)), "") << c.session;
    // The step is the same code in both runs: what they write is checked
    // too.
    fuzz::BoundedHost host(5'000'000, 8u << 20);
    host.type(c.session);
    uint8_t cfg[kConfigSize];
    std::memcpy(cfg, builtinConfig(), kConfigSize);
    cfg[kCfgStartupFlag] = 0;
    auto m = std::make_unique<Machine>();
    runInterpreter(*m, host, cfg);
    EXPECT_NE(host.out.find(c.want), std::string::npos) << c.session << "\n" << host.out;
  }
}

// Keys typed ahead of a loop whose body is one SET are taken one a poll,
// so that with more keys before it the break key falls at a later poll:
// after the SET or at the line's end, in the runs of the text before the
// body is readied and in its runs from its forms; the loop goes on from
// the break prompt.
TEST(DecodedEngine, KeysAtThePollsOfAOneSetBodyAgreeWithTheReference) {
  for (int n = 0; n <= 12; ++n) {
    uint64_t bodies = 0;
    auto run = [&](Recorder& rec) {
      fuzz::BoundedHost host(5'000'000, 8u << 20);
      host.terminalLike = true;
      host.typeAt(100, "H 2 S X=0,Y=0 F I=1:1:400 S X=X+I#99991,Y=Y*3+I#99989\r");
      host.typeAt(1000, std::string(n, 'a') + "\x03");
      host.typeAt(5000, "W X,\" \",Y,\" \",I\r");
      host.typeAt(6000, "ZGO\r");
      host.typeAt(7000, "W X,\" \",Y,\" \",I\r");
      host.typeAt(8000, "S X=0 F I=1:1:400 S X=X+I#99991\r");
      uint8_t cfg[kConfigSize];
      std::memcpy(cfg, builtinConfig(), kConfigSize);
      cfg[kCfgStartupFlag] = 0;
      auto m = std::make_unique<Machine>();
      rec.attach(*m);
      int status = runInterpreter(*m, host, cfg);
      if (!m->reference) bodies = engine::decodedBodies(*m);
      rec.finish(*m, host, status);
    };
    EXPECT_EQ(lockstep(run), "") << n << " keys before the break";
    EXPECT_GT(bodies, 0u) << n << " keys before the break";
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

// A line that a remembered DO places, made of one SET command whose
// arguments are all decoded and a QUIT, runs from those forms: loops of
// calls, several arguments and lower-case words, values that leave the
// engine's numbers part-way (the text interpreter takes over at that
// argument), errors part-way in direct mode and under a trap, routine
// changes between calls, and lines the engine leaves to the text
// interpreter.  `lines`: whether the engine must have run some.
TEST(DecodedEngine, CalledLinesOfDecodedSetsAgreeWithTheReference) {
  struct Case {
    const char* session;
    bool lines;
  };
  const Case cases[] = {
      {"ZI \"T F I=1:1:50 D INC\"\nZI \"INC S X=X+I#99991 Q\"\nS X=0 D T W X,\" \",$S\n", true},
      {"ZI \"T F I=1:1:50 D INC,INC\"\nZI \"INC s X=X+I,Y=Y*3+X#99989 q\"\nS X=0,Y=0 D T W X,\" \",Y\n", true},
      {"ZI \"T F I=1:1:30 D INC\"\nZI \"INC S Y=X+1,X=X*10 Q\"\nS X=1 D T W X,\" \",Y\n", true},
      {"ZI \"T F I=1:1:30 D INC\"\nZI \"INC S X=X+1,C=20-I,Y=X\\C Q\"\nS X=0 D T W X,\" \",Y\n", true},
      {"ZI \"T S $ZE=\"\"E\"\" F I=1:1:30 D INC\"\nZI \"INC S X=X+1,C=20-I,Y=X#C Q\"\n"
       "ZI \"E W \"\"trap \"\",X,\"\" \"\",$ZE Q\"\nS X=0 D T W X\n",
       true},
      {"ZI \"T F I=1:1:5 D INC\"\nZI \"INC S X=X+1 Q\"\nS X=0 D T\nZR  ZI \"T F I=1:1:5 D INC\"\n"
       "ZI \"INC S X=X+2 W X Q\"\nD T\nZR  ZI \"T F I=1:1:5 D INC\"\nZI \"INC S X=X+3 Q\"\nD T W X\n",
       true},
      {"ZI \"T F I=1:1:9 D INC S Y=X\"\nZI \" F I=1:1:9 D INC:I>3,INC W X,\"\" \"\"\"\nZI \"INC S X=X+I Q\"\n"
       "S X=0 D T W X,Y\n",
       true},
      // Lines the engine leaves to the text interpreter.
      {"ZI \"T F I=1:1:9 D A,B,C,D,E,F,G\"\nZI \"A S X=X+1 Q:X>5\"\nZI \"B S X=X+1  Q\"\nZI \"C S X=X+1 Q ;c\"\n"
       "ZI \"D S X=X+1 QUIT\"\nZI \"E S X=X+1\"\nZI \" Q\"\nZI \"F S X=X+1 W X Q\"\nZI \"G S X=X+1,@\"\"Y\"\"=X Q\"\n"
       "S X=0 D T W X,\" \",Y\n",
       false},
      {"ZI \"T F I=1:1:20 X \"\"D INC\"\"\"\nZI \"INC S X=X+I Q\"\nS X=0 D T W X\n", false},
  };
  for (const Case& c : cases) {
    uint64_t lines = 0;
    EXPECT_EQ(lockstep(typed(c.session), nullptr, nullptr, &lines), "") << c.session;
    if (c.lines) {
      EXPECT_GT(lines, 0u) << c.session;
    }
  }
}

// The run ends at a given poll for an end: with calls whose line runs
// decoded, the end falls at the same call only when the keyboard is polled
// at the same points as the text interpreter polls it.
TEST(DecodedEngine, ADecodedCalledLinePollsWhereTheTextInterpreterPolls) {
  const char* s =
      "ZI \"T F J=1:1:100 F I=1:1:1000 D INC\"\nZI \"INC S X=X+I#99991,Y=Y*3+I#99989 Q\"\nS X=0,Y=0 D T\n";
  for (long budget : {40L, 41L, 200L, 1001L, 1234L, 5003L, 40000L}) {
    uint64_t lines = 0;
    EXPECT_EQ(lockstep(typed(s, budget), nullptr, nullptr, &lines), "") << "budget " << budget;
    if (budget >= 1001) {
      EXPECT_GT(lines, 0u) << "budget " << budget;
    }
  }
}

// With the stack nearly full the DO or the SET's arguments go the text
// interpreter's way, so that error 1 arises at the same character: a
// recursion that calls a decoded line at every level until the stack is
// full.
TEST(DecodedEngine, DecodedCalledLinesAtEveryDepthAgreeWithTheReference) {
  const char* s =
      "ZI \"R F K=1:1:3 D INC\"\nZI \" D R\"\nZI \"INC S N=N+K,Z=N#11 Q\"\n"
      "S N=0 D R\nW N,\" \",Z\n";
  uint64_t lines = 0;
  EXPECT_EQ(lockstep(typed(s), nullptr, nullptr, &lines), "");
  EXPECT_GT(lines, 10u);
}

// A routine line that is Q (or q) alone ends its level as the text
// interpreter's QUIT does: called levels at every depth down to error 1,
// a routine run by GOTO from direct mode, an XECUTE's GOTO into such a
// line, a trap's line, the routine changed between calls, and ends at
// every poll of a run with keys typed ahead.
TEST(DecodedEngine, LinesOfALoneQuitAgreeWithTheReference) {
  const char* sessions[] = {
      "ZI \"R S N=N+1,S(N)=N I N<M D R\"\nZI \" S X=X+S(N)#99991,N=N-1\"\nZI \" Q\"\n"
      "S X=0 F M=1:1 S N=0 D R\nW M,\" \",X,\" \",N,!\n",
      "ZI \"A S X=X+1\"\nZI \" q\"\nS X=0 G A\nW X,$S\nD A D A W X\n",
      "ZI \"A S X=X+1\"\nZI \" Q\"\nS X=0 X \"G A\" W X\nF I=1:1:3 X \"D A\",\"G A\" W X\n",
      "ZI \"T S $ZE=\"\"E\"\" F I=1:1:9 D C\"\nZI \"C S Y=I-5 S Z=1/Y\"\nZI \" Q\"\nZI \"E W $ZE\"\nZI \" Q\"\n"
      "D T W Z\nZR  ZI \"T F I=1:1:9 D C\"\nZI \"C S Y=I-5 S Z=1/Y\"\nZI \" Q\"\nD T\nW Y\n",
      "ZI \"T F I=1:1:5 D C\"\nZI \"C S X=X+1\"\nZI \" Q\"\nS X=0 D T\nZR  ZI \"T F I=1:1:5 D C\"\n"
      "ZI \"C S X=X+2\"\nZI \" Q ;c\"\nD T\nZR  ZI \"T F I=1:1:5 D C\"\nZI \"C S X=X+3\"\nZI \" QUIT\"\nD T W X\n",
  };
  for (const char* s : sessions) {
    EXPECT_EQ(lockstep(typed(s), nullptr, nullptr, nullptr), "") << s;
  }
  const char* polled =
      "ZI \"T F J=1:1:100 F I=1:1:100 D C\"\nZI \"C S X=X+I#99991\"\nZI \" Q\"\nS X=0 D T\nW X\n";
  for (long budget : {40L, 41L, 200L, 1001L, 1234L, 5003L}) {
    EXPECT_EQ(lockstep(typed(polled, budget), nullptr, nullptr, nullptr), "") << "budget " << budget;
  }
}

// A SET of one local copies that local's stored record: sources of every
// kind of record (numeric texts with and without fraction digits, integer
// texts, strings up to 255 characters, binary integers, short and long
// decimal numbers), plain and subscripted, onto plain and subscripted
// targets, a node onto itself, in FOR bodies, called lines and XECUTE
// texts; undefined
// sources and subscripts, string subscripts and a literal left to the text
// interpreter.
TEST(DecodedEngine, SetsOfOneLocalCopyItsRecordAsTheReferenceDoes) {
  const char* values[] = {"12.5", "007", "\"007\"", "\"abc\"", "\"\"", "$J(\"\",255)", "2*3", "0-32768",
                          "1/3", "123456789*1000", "99999999999999*1000", "1.50", "$E(1.5,1,3)"};
  std::string s;
  for (const char* v : values) {
    s += std::string("K  S V=") + v + ",I=2,W(2)=V F K=1:1:3 S A=V,B(I)=V,C=W(I),D(3)=W(2),E(K)=C\n";
    s += "F K=1:1:3 S A=A,B(I)=B(I),F=E(K),G(K)=F\n";
    s += "W $L(A),$L(B(2)),$L(C),$L(D(3)),$L(E(3)),$L(F),$L(G(3)),\" \",A=V,C=B(2),$S,!\n";
  }
  s += "K  S I=1 F K=1:1:3 S A(K)=K,B=A(I)\nF K=1:1:3 S B=NOSUCH\nW:$D(B)#2 B\n";
  s += "K  S A(1)=5 F K=1:1:3 S B=A(NOSUCH)\nW:$D(B)#2 B\n";
  s += "K  S A(1)=5 F K=1:1:3 S B=A(K)\nW:$D(B)#2 B\n";
  s += "K  S I=\"x\",A(\"x\")=5 F K=1:1:3 S B=A(I),C(I)=B\nW B,$D(C(\"x\"))\n";
  s += "K  F K=1:1:3 S B=5,C=B,D=C\nW B,C,D\n";
  s += "K  S X=\"a\",Y=0 F I=1:1:40 S Y=Y+1,Z(I)=X,X=Y\nW Z(40),X,$D(Z(41)),!\n";
  s += "ZI \"T F I=1:1:20 D INC\"\nZI \"INC S N=N+1,S(N)=I,X=S(N) Q\"\nK  S N=0 D T W N,X,S(7)\n";
  s += "K  S B=$L(\"abc\"),C=\"007\",D=12.5,G=1.0 F K=1:1:9 X \"S A=B\" X \"S E=C\" X \"S F=D\" X \"S H=G\"\nW A,E,F,H,$S,!\n";
  uint64_t runs = 0, bodies = 0, lines = 0;
  EXPECT_EQ(lockstep(typed(s), &runs, &bodies, &lines), "");
  EXPECT_GT(runs, 200u);
  EXPECT_GT(bodies, 20u);
  EXPECT_GT(lines, 10u);
}

// With the stack nearly full the text interpreter runs a copy (whose value
// may take 257 bytes of stack), and a subscripted target's subscript is not
// read either (its search key is written in free stack): recursions that
// copy long strings, and whose SETs find the subscript's node anew at every
// level (each new node moves it in the index), until the stack is full.
TEST(DecodedEngine, SubscriptedTargetsAtEveryDepthAgreeWithTheReference) {
  const char* s =
      "ZI \"R S B=B+1,X(B)=B*2,Y(B)=X(B),Z(B)=B+1 D R\"\n"
      "S B=0 D R\nW B,\" \",$D(Z(B)),!\n"
      "ZR  ZI \"R S B=B+1,X(B)=B*2 X \"\"S Y(B)=X(B),Z(B)=B+1 D R\"\"\"\n"
      "K  S B=0 D R\nW B,\" \",$D(Z(B)),!\n"
      "ZR  ZI \"R S A(B)=1,C(B)=2,B=B+1 D R\"\n"
      "K  S B=0 D R\nW B,\" \",$D(C(B)),!\n"
      "ZR  ZI \"R S B=B+1,W=V,Y(B)=V D R\"\n"
      "K  S B=0,V=$J(\"\",200) D R\nW B,\" \",$D(Y(B)),!\n"
      "ZR  ZI \"R S W=V,B=B+1 D R\"\n"
      "K  S B=0,V=$J(\"\",250) D R\nW B,!\n";
  uint64_t runs = 0;
  EXPECT_EQ(lockstep(typed(s), &runs), "");
  EXPECT_GT(runs, 100u);
}

// String forms: the functions $A $C $E $F $L $P with every count of
// arguments, concatenation and the string comparisons, over literals,
// strings in stored records, numbers of each kind as texts and texts as
// numbers (canonical or not), results that are too long, integer
// arguments beyond 32 bits, undefined locals, subscripted locals and
// targets, nested groups and calls.  `decoded`: whether the engine must
// have run some arguments of the session.
TEST(DecodedEngine, StringFormsAgreeWithTheReference) {
  struct Case {
    const char* session;
    bool decoded;
  };
  const Case cases[] = {
      {"S S=\"alpha,beta,gamma,delta,epsilon\",C=0,T=\"\" F I=1:1:40 S P=$P(S,\",\",I#5+1),E=$E(P,2,3),"
       "C=C+$F(S,E)+$L(P)+$A(P,2),T=$C(I#26+65)_E_P\nW C,\" \",T,\" \",P,\" \",E,\" \",$S\n",
       true},
      {"S S=\"a,b,,c\" F K=0:1:6 S X=$P(S,\",\",K),Y=$P(S,\",\",K,K+2),Z=$P(S,\",\"),W=$P(S,\"\",K)_\"|\" W X,Y,Z,W,\";\"\n",
       true},
      {"S S=\"abcdef\" F K=0-1:1:8 S X=$E(S,K),Y=$E(S,K,K+2)_$E(S)_$E(S,0,K),Z=$E(S,K,0-1)_\"|\" W X,Y,Z,\";\"\n", true},
      {"S S=\"abcabc\" F K=0-1:1:9 S X=$F(S,\"b\",K),Y=$F(S,\"\",K)+$F(S,\"ca\"),Z=$F(S,S_S)+$F(\"\",\"\") W X,Y,Z,\";\"\n",
       true},
      {"S S=\"a::b::c\" F K=1:1:3 S X=$L(S)+$L(S,\"::\")+$L(S,\"\")+$L(\"\",\":\"),Y=$L(S,\":\")_$L(K) W X,Y,\";\"\n", true},
      {"S S=\"AZaz09\" F K=0-1:1:8 S X=$A(S,K)+$A(S),Y=$A(\"\")_$A(S,K+300) W X,Y,\";\"\n", true},
      {"F K=0-2:1:3 S X=$C(K+64)_$C(65,K+65,0-1,K*128+66)_$C(K-1)_$C(256+K+64),Y=$L($C(K)) W X,Y,\";\"\n",
       true},
      {"F K=1:1:3 S X=$C()_K\nW:$D(X) X\nF K=1:1:3 S X=$C(65,66,67,68,69)_K\nW X\n", false},
      // Numbers as texts: binary, decimal and large; results kept as numbers.
      {"S A=32767*2,B=0-5,C=1000000000*1000,D=123456789012,E=2147483647 F K=1:1:3 S X=A_B_C_D_E_K,Y=$L(A_C)+$E(B,2)"
       " W X,Y,\";\"\n",
       true},
      {"S A=999999999+1,B=0-1000000000,C=99991*99991 F K=1:1:3 S X=A_\",\"_B_\",\"_C,Y=$L(C)_$P(C,9,2) W X,\" \",Y\n",
       true},
      // Texts as numbers: canonical or not.
      {"S A=\"12\",B=\"-5\",C=\"0\" F K=1:1:3 S X=A+B*C+$E(\"123\",A-10),Y=$P(\"a,b,c\",\",\",A-10),Z=A>B W X,Y,Z\n",
       true},
      {"S A=\"01\" F K=1:1:3 S X=A+1,Y=$E(\"abc\",A)_\"x\" W X,Y\n", false},
      {"S A=\"1E3\" F K=1:1:3 S X=$E(\"abc\",A)_\"x\",Y=A+K W X,Y\n", false},
      {"S A=\"-0\" F K=1:1:3 S X=$E(\"abc\",A,2)_\"x\",Y=A*K W X,Y\n", false},
      {"S A=\".5\" F K=1:1:4 S X=A_\"x\",Y=A+K W X,Y\n", true},
      {"S A=\"12abc\",B=\"\",C=\" 7\" F K=1:1:3 S X=A+K,Y=B+K,Z=C+K,V=$E(\"abc\",A) W X,Y,Z,V\n", false},
      {"S A=1.5,B=2.50,C=00012,D=1E3 F K=1:1:3 S X=A_B_C_D,Y=$L(A)+$L(D)+C+D W X,\" \",Y\n", true},
      {"S A=1.5,B=007 F K=1:1:3 S X=$E(\"abcd\",A,3)_B,Y=A+B W X,\" \",Y\n", false},
      // Comparisons, IF and $TEST.
      {"S A=\"abc\",B=\"abd\",N=5 F K=1:1:3 S X=(A=B)_(A'=B)_(A[\"bc\")_(A]B)_(B]A),Y=(A'[\"z\")_(A']B)_(N=5)"
       "_(N=\"5\")_(\"\"=\"\") W X,Y,\";\"\n",
       true},
      {"S A=\"abc\",N=5 F K=1:1:4 I $E(A,K)=\"b\" W K\nF K=1:1:4 I $L(A)=K,A[\"c\" W \"l\",K\nF K=1:1:3 I N_\"\"=5 W $T\n",
       true},
      {"S A=\"abc\" F K=1:1:4 I $E(A,K) W K\nW $T\nF K=1:1:4 I $E(A,K)_K W \"n\",K\n", false},
      // Too long, integer arguments beyond 32 bits, undefined locals.
      {"S A=\"\" F K=1:1:30 S A=A_\"0123456789\"\nW $L(A),\" \",$S\n", true},
      {"S A=\"abc\" F K=1:1:3 S X=$E(A,3000000000),Y=$E(A,2147483647)_$P(A,\"b\",0-2147483647) W X,Y\n", false},
      {"K  F K=1:1:3 S X=$E(NOSUCH,1)_\"x\"\nW $D(X)\nF K=1:1:3 S Y=$L(A(1))\nW $D(Y)\n", false},
      // Subscripted locals and targets, nested groups and calls.
      {"F I=1:1:5 S A(I)=$C(I+64)_I\nF K=1:1:3 S B(K)=$P(\"x,y,z\",\",\",K)_A(K),C(A(K))=K\nW B(1),B(2),B(3),$D(C(\"A1\"))\n",
       true},
      {"S S=\"one two three\" F K=1:1:4 S X=$E($P(S,\" \",K),2,$L($P(S,\" \",K))-1),Y=((K_\"a\")_(\"b\"_(K+1)))_X"
       " W X,Y,\";\"\n",
       true},
      {"S S=\"ab\" F K=1:1:3 S X=$E($E($E($E($E(S)))))_1\nW X\nF K=1:1:3 S X=S_S_S_S_S_S_S_S_S_S_S_S_S_S_S_S_S\nW X\n",
       false},
      // One operand copied as stored; literals with doubled quotes; pattern and division left alone.
      {"S A=\"q\" F K=1:1:3 S X=(A),Y=\"a\"\"b\"_A,Z=A_\"x\"?1.A,V=$L(A)/2 W X,Y,Z,V\n", false},
  };
  for (const Case& c : cases) {
    uint64_t runs = 0;
    EXPECT_EQ(lockstep(typed(c.session), &runs), "") << c.session;
    if (c.decoded) {
      EXPECT_GE(runs, 3u) << c.session;
    }
  }
}

// FOR bodies of string SET arguments run from their forms, at every depth
// of a recursion that ends in error 1, and with the run ending part-way.
TEST(DecodedEngine, StringBodiesAtEveryDepthAgreeWithTheReference) {
  const char* s =
      "ZI \"R F K=1:1:3 S N=N+1,T=$E(T_$C(N#26+65),1,200),P=$P(T,\"\"A\"\",2)_N\"\nZI \" D R\"\n"
      "S N=0,T=\"\" D R\nW N,\" \",$L(T),\" \",P\n";
  uint64_t bodies = 0;
  EXPECT_EQ(lockstep(typed(s), nullptr, &bodies), "");
  EXPECT_GT(bodies, 10u);
  // Two strings of 250 characters held at once, at every depth.
  const char* held =
      "S T=\"\" F K=1:1:25 S T=T_\"0123456789\"\n"
      "ZI \"R F K=1:1:3 S N=N+1,P=$F(T,T)+N,Q=$E(T,N#200,N#200+9)_$L(T_N)\"\nZI \" D R\"\n"
      "S N=0 D R\nW N,\" \",P,\" \",Q\n";
  bodies = 0;
  EXPECT_EQ(lockstep(typed(held), nullptr, &bodies), "");
  EXPECT_GT(bodies, 10u);
  const char* loop = "S S=\"a,bb,ccc\",T=\"\" F J=1:1:100 F I=1:1:100 S P=$P(S,\",\",I#3+1),T=$E(T_P,1,50)\n";
  for (long budget : {40L, 203L, 1001L, 5003L}) {
    EXPECT_EQ(lockstep(typed(loop, budget)), "") << "budget " << budget;
  }
}

// A session of 400 random string expressions of the forms the engine takes
// (and a few it refuses), over locals holding every kind of value, each run
// three times in a FOR loop and written.
std::string randomStringSession(uint64_t seed) {
  auto next = [&seed](int n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((seed >> 33) % static_cast<uint64_t>(n));
  };
  const char* locals = "ABCDEFGH";
  const char* literals[] = {"\"\"", "\",\"", "\"a,b,,c\"", "\"12\"", "\"x\"", "\"-3\"", "\"1E2\"", "\"ab\""};
  const char* ops[] = {"_", "_", "=", "'=", "[", "]", "'[", "_", "+", "-", "*", "#", "\\", ">", "<", "'<"};
  const char* fns[] = {"$E(", "$P(", "$F(", "$L(", "$A(", "$C("};
  const int least[] = {1, 2, 2, 1, 1, 1}, most[] = {3, 4, 3, 2, 2, 3};
  std::function<std::string(int)> expr;
  auto term = [&](int depth) -> std::string {
    switch (depth > 1 ? next(3) : next(6)) {
      case 0: return std::string(1, locals[next(8)]);
      case 1: return std::to_string(next(12) == 0 ? 300 : next(8));
      case 2: return literals[next(8)];
      case 3: return "(" + expr(depth + 1) + ")";
      default: {
        int f = next(6);
        int argc = least[f] + next(most[f] - least[f] + 1);
        std::string s = fns[f];
        for (int k = 0; k < argc; ++k) s += (k ? "," : "") + expr(depth + 1);
        return s + ")";
      }
    }
  };
  expr = [&](int depth) {
    std::string s = term(depth);
    for (int n = next(3); n > 0; --n) s += ops[next(16)] + term(depth);
    return s;
  };
  std::string session = "S A=\"alpha,beta\",B=\"\",C=\"12\",D=0-5,E=1.5,F=123456789012,G=$C(200,10,44),H=7*9\n";
  for (int lines = 0; lines < 400;) {
    std::string e = expr(1);
    if (e.size() > 40) continue;
    session += "F K=1:1:3 S Z=" + e + "\nW:$D(Z) Z W \";\" K Z\n";
    ++lines;
  }
  return session;
}

TEST(DecodedEngine, RandomStringExpressionsAgreeWithTheReference) {
  for (uint64_t seed : {1ULL, 2ULL, 3ULL}) {
    uint64_t runs = 0;
    EXPECT_EQ(lockstep(typed(randomStringSession(seed * 0x9E3779B97F4A7C15ULL)), &runs), "") << "seed " << seed;
    // Many fall back (a numeric operator on a text that is no canonical
    // number); the rest run decoded.
    EXPECT_GT(runs, 100u) << "seed " << seed;
  }
}


// Fractions in string forms: every numeric operator on fraction literals
// and locals holding decimal records with fraction digits, at the edges of
// the 9-digit rounding, with zero and negative results and the trailing
// zero a product keeps; and what the engine leaves to the text interpreter
// (a zero divisor, literals that are not canonical, too many digits, a
// fraction where a string or an integer is wanted).
TEST(DecodedEngine, FractionsAgreeWithTheReference) {
  const std::vector<std::string> operands = {
      "1.07", ".5", "0.5", "1.50", "99999.99", "123456.789", "12345678.95", "999999999.5", "99999999.95",
      "A", "B", "C", "D", "I", "0", "3", "0-2.25", "100000", "1234567.891234", "999999999999.9", "1.5E1"};
  const char* ops[] = {"+", "-", "*", "/", "\\", "#", "<", ">", "&", "!", "'<", "'&", "="};
  std::string s =
      "S A=1.5*1,B=0-.25*1,C=1000000*.000001,D=123456.78*1,I=7,E=\"1.5\",F=1.5*2,G=1.25*4,H=999999999.9*1\n";
  for (const std::string& a : operands) {
    for (const char* op : ops) {
      std::string b = operands[(a.size() * 7 + op[0]) % operands.size()];
      s += "F K=1:1:3 S Z=" + a + op + b + ",Y=(K*" + a + ")" + op + "K-.5,X=Z+E,W=Y_\"|\"\n";
      s += "W:$D(Z) Z,\" \" W:$D(Y) Y,\" \" W:$D(X) X,\" \",W,\";\" K Z,Y,X,W\n";
    }
  }
  // Stored results read back: a kept trailing zero, a whole result, zero.
  s += "F K=1:1:3 S P=F*2+G,Q=P/4,R=H+.1,S=A-A,T=S+K,U=$E(\"abcdef\",A),V=A_\"x\"\n";
  s += "W P,\" \",Q,\" \",R,\" \",S,\" \",T,\" \",$D(U),$D(V),\" \",$S\n";
  // Division by zero, in a loop, is the text's error.
  s += "F K=1:1:3 S Z=A/(K-2)\nW $D(Z)\nF K=1:1:3 S Z=A#0\n";
  uint64_t runs = 0;
  EXPECT_EQ(lockstep(typed(s), &runs), "");
  EXPECT_GT(runs, 200u);
}

// An argument of locals and whole literals whose values turn out
// fractions, strings, decimal records or undefined: run as a string form
// once the whole-number form keeps missing, and changing kind again in the
// same loop.
TEST(DecodedEngine, WholeTextsWithOtherValuesAgreeWithTheReference) {
  const char* values[] = {"7",           "1.25",        "1.25*1", "0-2.5",    "\"3 apples\"", "\"12.5\"",
                          "1.5*2",       "123456.789*1", "\"\"",  "99999.99*1", "0-.005*1"};
  std::string s;
  for (const char* v : values) {
    s += std::string("S X=") + v + ",Y=0 F K=1:1:12 S Y=Y+X*K#1000,W=Y>X,Z=X-K\n";
    s += "W Y,\" \",W,\" \",Z,\";\",$S\n";
  }
  // The kind changing inside the loop, then a local left undefined.
  s += "S X=3,Y=0 F K=1:1:30 S Y=Y+X*K#1000 S:K=10 X=1.5*1 S:K=20 X=\"7x\" S:K=25 X=4\n";
  s += "W Y,\" \",X,\" \",$S\n";
  s += "S X=1.5,Y=0 F K=1:1:12 S Y=Y+X*K K:K=8 X\nW Y,\" \",K\n";
  // Conditions of a body's QUIT, IF and SET whose values turn fractions
  // while the body runs (the whole-number form's operands no longer count).
  for (const char* c : {"Q:K>X  S N=N+1", "I K>X S N=N+1", "S:K>X N=N+1", "Q:K_\"x\"=\"30x\"  S N=N+1"})
    s += std::string("S X=30.5*1,N=0 F K=1:1:40 ") + c + "\nW N,\";\"\n";
  EXPECT_EQ(lockstep(typed(s)), "");
  // A decimal record with fraction digits from the start: the string form
  // runs nearly every step.
  uint64_t runs = 0;
  EXPECT_EQ(lockstep(typed("S X=1.25*1,Y=0 F K=1:1:40 S Y=Y+X*K#1000\nW Y\n"), &runs), "");
  EXPECT_GT(runs, 30u);
}

// $JUSTIFY with two and three arguments: widths below, at and above the
// text's length (and above 255, an error when it pads), digit counts from
// 0 to 255 (and outside, errors), numbers of each kind and sign rounded at
// every digit, numbers as texts, strings, fractions from records.
TEST(DecodedEngine, JustifyAgreesWithTheReference) {
  const char* values[] = {"0",        "7",         "0-7",       "1.07",      "0-1.005",    ".005",
                          ".0049",    "0-.0049",   "2.5",       "99.995",    "0-99.995",   "123456789",
                          "0-32768",  "999999999999", "12345.6789", "A",     "B",          "C",
                          "\"12\"",   "\"abc\"",   "\"-0\"",    "\"\"",      "1234567.891234"};
  const char* args[] = {",1,2", ",0", ",0-1", ",3", ",12", ",255", ",256", ",1,0", ",10,9", ",1,1",
                        ",1,3", ",20,12", ",1,255", ",1,256", ",1,0-1", ",0-5,2", ",300,2", ",K,K"};
  std::string s = "S A=1.5*3,B=0-99.995*1,C=123456.785*1\n";
  for (const char* v : values) {
    for (const char* a : args) {
      s += std::string("F K=1:1:3 S Z=$J(") + v + a + "),Y=$L($J(" + v + a + "))+K,X=$J(" + v + a + ")_K\n";
      s += "W:$D(Z) Z,\"|\" W:$D(Y) Y,\" \",X,\";\" K Z,Y,X\n";
    }
  }
  uint64_t runs = 0;
  EXPECT_EQ(lockstep(typed(s), &runs), "");
  EXPECT_GT(runs, 500u);
}

// Money sums: fractions and $JUSTIFY in a FOR body at every depth of a
// recursion that ends in error 1, and a loop ending part-way.
TEST(DecodedEngine, FractionBodiesAtEveryDepthAgreeWithTheReference) {
  const char* s =
      "ZI \"R F K=1:1:3 S N=N+1,T=T+(N*1.07)#1000,S=$J(T,N#9,2)_$J(N,12)\"\nZI \" D R\"\n"
      "S N=0,T=0 D R\nW N,\" \",T,\" \",S\n";
  uint64_t bodies = 0;
  EXPECT_EQ(lockstep(typed(s), nullptr, &bodies), "");
  EXPECT_GT(bodies, 10u);
  const char* loop = "S T=0,S=\"\" F J=1:1:100 F I=1:1:100 S T=T+(I*1.07)#100000,S=$J(T,1,2)\n";
  for (long budget : {40L, 203L, 1001L, 5003L}) {
    EXPECT_EQ(lockstep(typed(loop, budget)), "") << "budget " << budget;
  }
}

// ---- XECUTE of a literal -----------------------------------------------------

// A routine file's bytes: CR LF lines, Ctrl-Z, padded to 128-byte records.
std::string routineFile(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  text += '\x1a';
  text.resize((text.size() + 127) / 128 * 128, '\x1a');
  return text;
}

// As `typed`, with routine TX on the drive, and the count of XECUTE
// arguments the usual run ran from their decoded text in *xecutes.
Run typedWithRoutine(const std::string& lines, const std::vector<std::string>& routine, uint64_t* xecutes,
                     long budget = 5'000'000) {
  return [=](Recorder& rec) {
    fuzz::BoundedHost host(budget, 8u << 20);
    host.writeFile(2, "TX.MMP", routineFile(routine));
    host.writeFile(2, "TY.MMP", routineFile({"TY ;another routine", " S V=1 Q"}));
    std::vector<uint8_t> img;
    globals::emptyGlobalFile(2000, img);
    host.writeFile(2, "GLOBALS.DAT", std::string(img.begin(), img.end()));
    host.type(lines);
    uint8_t cfg[kConfigSize];
    std::memcpy(cfg, builtinConfig(), kConfigSize);
    cfg[kCfgStartupFlag] = 0;
    auto m = std::make_unique<Machine>();
    rec.attach(*m);
    int status = runInterpreter(*m, host, cfg);
    if (!m->reference) *xecutes = engine::decodedXecutes(*m);
    rec.finish(*m, host, status);
  };
}

const std::vector<std::string> kRoutineTx = {
    "TX ;xecute in a routine",
    " S X=0 F I=1:1:40 X \"S X=X+I#99991\" S Y=I",
    " W X,\" \",Y,\" \",$S,! Q",
    "T S $ZE=\"E\",X=0 F I=1:1:9 S C=6-I X \"S Y=I#C\" S X=X+Y",
    " Q",
    "E W \"trap \",X,\" \",$ZE,! Q",
    "G S X=0 F I=1:1:9 X \"S X=X+I\" X:I=5 \"G H\"",
    " Q",
    "H W \"at H \",X,! Q",
    "R S N=N+1 X \"S Z=Z+N\" D R",
    "P S X=0 F I=1:1:20 S G=^G(1) D:I=9 ^TY X \"S X=X+I\"",
    " W X,\" \",G,! Q",
    "F S N=N+1 F I=1:1:3 X \"S Z=Z+N\"",
    " D F",
    "M S N=N+1 X \"S Z=Z+N,Y=N*2\" D M",
    "K S $ZE=\"E\",X=0,Y=0,C=0 F I=1:1:9 S C=C+1 X \"S X=X+I,Y=Y+2,Q=I\\(5-C)\"",
    " Q",
};

// XECUTE arguments that are literals of one SET argument run from its
// form: in direct mode and in a routine line, in lists of arguments, beside
// other commands, with values that fall back (a new variable, a value that
// outgrows its entry, an undefined name, an error inside the text, with a
// trap), a GOTO out of an XECUTE text, and the forms left to the text
// interpreter (a condition, other commands or a second argument in the
// text, doubled quotes, the break keys enabled).  `decoded`: whether some
// must have run from their form.
TEST(DecodedEngine, XecuteOfALiteralAgreesWithTheReference) {
  struct Case {
    const char* session;
    bool decoded;
  };
  const Case cases[] = {
      {"B 0\nS X=0 F I=1:1:50 X \"S X=X+I#99991\"\nW X,\" \",$S\n", true},
      {"B 0\nS X=0,Y=0 F I=1:1:30 X \"S X=X+I\",\"S Y=Y*3+I#99989\" W X\nW X,\" \",Y\n", true},
      {"B 0\nZL TX\nS X=0 F I=1:1:30 X \"s X=X-I\"  X \"S X=X*2#1000\"\nW X\n", true},
      {"B 0\nZL TX\nS X=0 F I=1:1:3 X \"S X=X+I\"\nS X=0 F I=1:1:3 X \"S X=X+I\"\nW X\n", true},
      {"B 0\nD ^TX\nD T^TX\nD G^TX\nW X\n", true},
      {"B 0\nS ^G(1)=5 H 1\nD P^TX\nD P^TX\nW $D(^G(1))\n", true},
      {"B 0\nK  F I=1:1:40 X \"S Z=I*I*I*I*I*I+I\"\nW Z,\" \",$S\n", true},
      {"B 0\nS Z=0 F I=1:1:12 X \"S Z=Z*10+I\"\nW Z\n", true},
      {"B 0\nK  F I=1:1:5 X \"S Z=NOSUCH+I\"\nW:$D(Z)#2 Z\n", false},
      {"B 0\nS A=5,B=6 F I=1:1:9 S B=B-1 X \"S Z=A\\B\"\nW Z,B\n", true},
      {"B 0\nS A=1.5 F I=1:1:5 X \"S Z=A+I\"\nW Z\n", false},
      {"B 0\nS X=0 F I=1:1:20 X \"S X=X+I\":I>5\nW X\n", false},
      {"B 0\nS X=0 F I=1:1:9 X \"S X=X+1 W \"\"a\"\"\"\nF I=1:1:9 X \"S X=X+1 S Y=X\",\"S X=X+1,Y=X\"\nW X,Y\n", false},
      {"B 0\nS X=0 F I=1:1:9 X \"S X=X+1\"_\"\",\"S X(1)=X+1\",\"S X=X+1 \"\nW X,X(1)\n", false},
      {"S X=0 F I=1:1:50 X \"S X=X+I#99991\"\nW X\n", true},
      {"B 0\nS X=0 F I=1:1:9 X \"X \"\"S X=X+I\"\"\" X \"S X=X+1\"\nW X\n", true},
      {"B 0\nS X=0 F I=1:1:9 X \"S X=X+I\" I X>20 W I\nW $T\n", true},
      // Several SET arguments: all evaluated, then all stored.
      {"B 0\nS X=0,Y=0 F I=1:1:30 X \"S X=X+I,Y=Y+2\"\nW X,\" \",Y,\" \",$S\n", true},
      {"B 0\nK  S (A,B)=0 F I=1:1:30 X \"S A=A+1,B=B+I,C=I*2,D=I-3\"\nW A,B,C,D,\" \",$S\n", true},
      {"S X=0,Y=1 F I=1:1:40 X \"S X=X+I,Y=Y*3\"\nW X,\" \",Y\n", true},
      {"B 0\nS X=0 F I=1:1:9 X \"S X=I+1,X=I*2\"\nW X\n", true},
      {"B 0\nD K^TX\nW X,\" \",Y,\" \",$D(Q)\n", true},
      {"B 0\nS X=0 F I=1:1:9 S C=5-I X \"S X=X+I,Y=I\\C\"\nW X,Y\n", true},
      {"B 0\nS X=0,Y=0 F I=1:1:9 X \"S X=X+I,Y=NOSUCH+1\"\nW X\n", false},
      // Arguments left to the text interpreter: one reads what one ahead of
      // it stores, a fifth argument, a subscripted target.
      {"B 0\nS X=0,Y=0 F I=1:1:9 X \"S X=X+I,Y=X+1\"\nW X,Y\n", false},
      {"B 0\nS X=0 F I=1:1:9 X \"S X=X+I,X=X*2\"\nW X\n", false},
      {"B 0\nS N=1,A(1)=5,A(2)=7 F I=1:1:9 X \"S N=I#2+1,Y=A(N)+0\"\nW N,Y\n", false},
      {"B 0\nS (A,B,C,D,E)=0 F I=1:1:9 X \"S A=A+1,B=B+1,C=C+1,D=D+1,E=E+1\"\nW A,E\n", false},
      {"B 0\nS X=0 F I=1:1:9 X \"S X=X+I,Y(1)=I+1\"\nW X,Y(1)\n", false},
  };
  for (const Case& c : cases) {
    uint64_t xecutes = 0;
    EXPECT_EQ(lockstep(typedWithRoutine(c.session, kRoutineTx, &xecutes)), "") << c.session;
    if (c.decoded) {
      EXPECT_GT(xecutes, 0u) << c.session;
    } else {
      EXPECT_EQ(xecutes, 0u) << c.session;
    }
  }
}

// The run ends at a given poll for an end: an end found at either poll of
// the XECUTE level (after its command, at its text's end) ends the run with
// the level's frame pushed, as the text interpreter leaves it.
TEST(DecodedEngine, ADecodedXecutePollsWhereTheTextInterpreterPolls) {
  for (const char* s : {"B 0\nS X=0 F I=1:1:100 X \"S X=X+I#99991\"\n",
                        "B 0\nS X=0,Y=0 F I=1:1:100 X \"S X=X+I#99991,Y=I+Y\"\n"}) {
    for (long budget : {40L, 41L, 42L, 43L, 44L, 45L, 46L, 47L, 101L, 102L, 103L}) {
      uint64_t xecutes = 0;
      EXPECT_EQ(lockstep(typedWithRoutine(s, kRoutineTx, &xecutes, budget)), "") << s << "budget " << budget;
    }
    uint64_t xecutes = 0;
    EXPECT_EQ(lockstep(typedWithRoutine(s, kRoutineTx, &xecutes, 150)), "") << s;
    EXPECT_GT(xecutes, 5u) << s;
  }
}

// With the stack nearly full the text interpreter runs the XECUTE, so that
// error 1 arises where it does there: a recursion that XECUTEs a literal at
// every depth until the stack is full.
TEST(DecodedEngine, DecodedXecutesAtEveryDepthAgreeWithTheReference) {
  for (const char* s : {"B 0\nS N=0,Z=0 D R^TX\nW N,\" \",Z\n", "B 0\nS N=0,Z=0 D M^TX\nW N,\" \",Z,\" \",Y\n"}) {
    uint64_t xecutes = 0;
    EXPECT_EQ(lockstep(typedWithRoutine(s, kRoutineTx, &xecutes)), "") << s;
    EXPECT_GT(xecutes, 10u) << s;
  }
}


// FOR bodies with an XECUTE of a literal among their commands run it from
// its form inside the body: alone, before and after SETs, IFs and a QUIT,
// skipped by a false IF, ended by the QUIT, in direct mode, in a routine
// and in XECUTE text, with values that make the XECUTE fall back part way
// (values that outgrow their entry and the whole numbers, a division by
// zero with and without a trap), and the
// bodies left to the text interpreter (a second argument, a condition, a
// comment after it).  `bodies`: whether some bodies must have run from
// their forms.
TEST(DecodedEngine, ForBodiesWithAnXecuteAgreeWithTheReference) {
  struct Case {
    const char* session;
    bool bodies;
  };
  const Case cases[] = {
      {"B 0\nS X=0 F I=1:1:50 X \"S X=X+I#99991\"\nW X,\" \",I,\" \",$S\n", true},
      {"B 0\nS X=0,Y=0 F I=1:1:40 S Y=Y+1 X \"S X=X+Y\" I X>20 S Y=Y-5\nW X,\" \",Y,\" \",$T\n", true},
      {"B 0\nS X=0 F I=1:1:40 X \"S X=X+I\" Q:X>300\nW X,\" \",I\n", true},
      {"B 0\nS X=0 F I=1:1:40 I I#3 X \"S X=X+I\"\nW X,\" \",$T\n", true},
      {"B 0\nS X=0 F I=1:1:30 X \"S X=X+I\"  x \"S X=X*2#1000\"\nW X\n", true},
      {"B 0\nS X=0,Y=0 F I=1:1:30 X \"S X=X+I\" S Y=Y+X X \"S Y=Y#777\"\nW X,\" \",Y\n", true},
      {"B 0\nS X=0 X \"F I=1:1:30 X \"\"S X=X+I\"\"\"\nW X\n", true},
      {"B 0\nD ^TX\nD T^TX\nW X\n", true},
      {"B 0\nS N=0,Z=0 D F^TX\nW N,\" \",Z\n", true},
      {"B 0\nS A=1,Z=0 F I=1:1:30 X \"S Z=Z+A\" S A=A*10\nW Z,\" \",A\n", true},
      {"B 0\nS W=1 F I=1:1:30 X \"S W=W*7\"\nW W\n", true},
      {"B 0\nS C=12 F I=1:1:20 S C=C-1 X \"S Y=I#C\"\nW Y,\" \",C\n", true},
      {"S X=0 F I=1:1:50 X \"S X=X+I#99991\" S Y=I*2\nW X,Y\n", true},
      {"B 0\nS X=0,Y=0 F I=1:1:40 X \"S X=X+I,Y=Y+I#97\" S Y=Y+1\nW X,\" \",Y\n", true},
      {"B 0\nS X=0,Y=0 F I=1:1:20 X \"S X=X+I,Y=Y*9\" Q:X>150\nW X,\" \",Y,\" \",I\n", true},
      // Bodies left to the text interpreter.
      {"B 0\nS X=0 F I=1:1:30 X \"S X=X+I\" ;add\nW X\n", false},
      {"B 0\nS X=0,Y=0 F I=1:1:30 X \"S X=X+I\",\"S Y=Y+I\"\nW X,Y\n", false},
      {"B 0\nS X=0 F I=1:1:30 X \"S X=X+I\":I>5\nW X\n", false},
      {"B 0\nS X=0 F I=1:1:30 X:I>5 \"S X=X+I\"\nW X\n", false},
  };
  for (const Case& c : cases) {
    uint64_t xecutes = 0, bodies = 0;
    EXPECT_EQ(lockstep(typedWithRoutine(c.session, kRoutineTx, &xecutes), nullptr, &bodies), "") << c.session;
    if (c.bodies) {
      EXPECT_GT(xecutes, 0u) << c.session;
      EXPECT_GT(bodies, 0u) << c.session;
    } else {
      EXPECT_EQ(bodies, 0u) << c.session;
    }
  }
}

// With the stack nearly full the text interpreter runs a body's XECUTE,
// so that error 1 arises where it does there: a recursion that runs a loop
// on its way down and another on its way back, the body nested in FORs that
// take more stack, for depths around the one where the stack runs out.
TEST(DecodedEngine, BodiesWithAnXecuteAtEveryDepthAgreeWithTheReference) {
  for (const char* outer : {"", "F J=1:1:1 ", "F J=1:1:1 F H=1:1:1 "}) {
    std::vector<std::string> routine = kRoutineTx;
    routine.push_back(std::string("L S N=N+1 ") + outer + "F I=1:1:3 X \"S Z=Z+N\"");
    routine.push_back(std::string(" D:N<D L ") + outer + "F I=1:1:3 X \"S Z=Z-I\"");
    routine.push_back(" Q");
    for (int depth = 28; depth <= 40; ++depth) {
      uint64_t xecutes = 0;
      std::string s = "B 0\nS N=0,Z=0,D=" + std::to_string(depth) + " D L^TX\nW N,\" \",Z\n";
      EXPECT_EQ(lockstep(typedWithRoutine(s, routine, &xecutes)), "") << s << outer;
    }
  }
}

// The run ends at every poll of a loop whose body is an XECUTE and a SET
// run from their forms: the end falls at the same poll, inside the XECUTE
// level or between the body's commands, with the same state.
TEST(DecodedEngine, ABodyWithAnXecutePollsWhereTheTextInterpreterPolls) {
  for (const char* s : {"B 0\nS X=0 F I=1:1:100 X \"S X=X+I#99991\" S Y=I*2\n",
                        "B 0\nS X=0,Z=0 F I=1:1:100 X \"S X=X+I#99991,Z=Z+2\" S Y=I*2\n"}) {
    for (long budget = 40; budget <= 90; ++budget) {
      uint64_t xecutes = 0;
      EXPECT_EQ(lockstep(typedWithRoutine(s, kRoutineTx, &xecutes, budget)), "") << s << "budget " << budget;
    }
    uint64_t xecutes = 0, bodies = 0;
    EXPECT_EQ(lockstep(typedWithRoutine(s, kRoutineTx, &xecutes, 400), nullptr, &bodies), "") << s;
    EXPECT_GT(bodies, 5u) << s;
  }
}

// Literals of one line whose places are 32 or 64 characters apart share a
// set of the decoded XECUTE's table, which holds two: both are decoded, as
// XECUTE arguments and as a FOR body's commands, in direct mode and in a
// routine line; three in one set push each other out and run from their
// text, as does the rest of the line.
TEST(DecodedEngine, LiteralsSharingASetAreDecodedBoth) {
  const std::string gap(21, ' ');  // a literal of 9 characters, the gap, "X ": 32 apart
  const std::string a = "X \"S X=X+I\"", b = "X \"S Y=Y+I\"", c = "X \"S Z=Z+I\"";
  std::vector<std::string> routine = kRoutineTx;
  routine.push_back("C S (X,Y,Z)=0 F I=1:1:30 " + a + gap + b + " S Z=Z+1");
  routine.push_back(" W X,\" \",Y,\" \",Z,! Q");
  struct Case {
    std::string session;
    bool decoded;
  };
  const Case cases[] = {
      {"B 0\nS (X,Y)=0 F I=1:1:30 " + a + gap + b + "\nW X,\" \",Y\n", true},
      {"B 0\nS (X,Y)=0 F I=1:1:30 " + a + gap + std::string(32, ' ') + b + "\nW X,\" \",Y\n", true},
      {"B 0\nS (X,Y)=0 F I=1:1:30 " + a + gap + b + " W:I=30 I\nW X,\" \",Y\n", true},
      {"B 0\nD C^TX\nD C^TX\n", true},
      {"B 0\nS (X,Y,Z)=0 F I=1:1:30 " + a + gap + b + gap + c + "\nW X,\" \",Y,\" \",Z\n", false},
  };
  for (const Case& k : cases) {
    uint64_t xecutes = 0;
    EXPECT_EQ(lockstep(typedWithRoutine(k.session, routine, &xecutes)), "") << k.session;
    EXPECT_EQ(xecutes > 0, k.decoded) << k.session;
  }
}

// A loop's XECUTE literal whose set is taken, at every call, by the eighty
// literals a DO in the loop runs, which take every set twice over: each
// literal runs its own form or its text.
TEST(DecodedEngine, ALoopsXecuteAfterADoThatTakesItsSetAgreesWithTheReference) {
  std::vector<std::string> routine = kRoutineTx;
  routine.push_back("S S Z=0,W=0 F I=1:1:6 X \"S Z=Z+I\" D SB");
  routine.push_back(" W Z,\" \",W,! Q");
  routine.push_back("SB S W=W+0");
  std::string many;
  for (int i = 0; i < 16; ++i) many += " X \"S W=W+1\"";
  for (int i = 0; i < 5; ++i) routine.push_back(many);
  routine.push_back(" Q");
  uint64_t xecutes = 0;
  EXPECT_EQ(lockstep(typedWithRoutine("B 0\nD S^TX\nD S^TX\n", routine, &xecutes)), "");
  EXPECT_GT(xecutes, 0u);
}

// A start-up line that runs XECUTEs of literals (in a FOR body, and as a
// loop's text), then what is typed: the start-up line ends as the text
// interpreter's, after an XECUTE has run in it.
TEST(DecodedEngine, XecutesInTheStartUpLineAgreeWithTheReference) {
  for (const char* line : {"S X=0 F I=1:1:20 X \"S X=X+I\" W X",
                           "S X=0,Y=0 F I=1:1:20 X \"S X=X+I,Y=Y+2\" S Y=Y+1",
                           "S X=0 F I=1:1:20 S X=X+I W X"}) {
    uint64_t xecutes = 0;
    auto run = [&](Recorder& rec) {
      fuzz::BoundedHost host(5'000'000, 8u << 20);
      host.type("W X,\" \",$D(Y)\n");
      uint8_t cfg[kConfigSize];
      std::memcpy(cfg, builtinConfig(), kConfigSize);
      cfg[kCfgStartupFlag] = 1;
      cfg[kCfgStartupLen] = static_cast<uint8_t>(std::strlen(line));
      std::memcpy(cfg + kCfgConsoleLine, line, std::strlen(line));
      cfg[kCfgConsoleLine + std::strlen(line)] = 13;
      auto m = std::make_unique<Machine>();
      rec.attach(*m);
      int status = runInterpreter(*m, host, cfg);
      if (!m->reference) xecutes = engine::decodedXecutes(*m);
      rec.finish(*m, host, status);
    };
    EXPECT_EQ(lockstep(run), "") << line;
    EXPECT_EQ(xecutes > 0, std::strchr(line, '"') != nullptr) << line;
  }
}

// With the break keys enabled, keys queued while the loop runs are taken
// one a poll, so that each of them falls at another poll: the polls after
// the command and at the text's end inside a decoded XECUTE, and those
// around it.  A key that toggles the printer echo is taken there; the break
// key breaks inside the XECUTE level as the text interpreter breaks, and
// the break prompt (which runs FOR loops of its own) then goes on with ZGO.
TEST(DecodedEngine, KeysAtThePollsOfADecodedXecuteAgreeWithTheReference) {
  for (const char* text : {"S X=X+I", "S X=X+I,Y=I+1"})
  for (const char* junk : {"", "a", "aa", "\x10", "aaa", "aaa\x10", "aaaa", "aaaa\x10", "aaaaa", "aaaaaa"}) {
    uint64_t xecutes = 0;
    std::string screenOf;
    auto run = [&](Recorder& rec) {
      fuzz::BoundedHost host(5'000'000, 8u << 20);
      host.terminalLike = true;
      host.typeAt(100, std::string("S X=0 F I=1:1:30 X \"") + text + "\" H:I=10 1 Q:I>25\r");
      host.typeAt(1000, std::string(junk) + "\x03");
      // Lines typed when the prompt waits (keys typed ahead are taken by the
      // polls between commands).
      host.typeAt(5000, "W X,\" \",I\r");
      host.typeAt(6000, "F K=1:1:2 F J=1:1:2 W K,J\r");
      host.typeAt(7000, "ZGO\r");
      host.typeAt(8000, "W X,\" \",I\r");
      uint8_t cfg[kConfigSize];
      std::memcpy(cfg, builtinConfig(), kConfigSize);
      cfg[kCfgStartupFlag] = 0;
      auto m = std::make_unique<Machine>();
      rec.attach(*m);
      int status = runInterpreter(*m, host, cfg);
      if (!m->reference) xecutes = engine::decodedXecutes(*m);
      rec.finish(*m, host, status);
      screenOf = host.out;
    };
    EXPECT_EQ(lockstep(run), "") << text << " keys before the break: " << junk;
    EXPECT_GT(xecutes, 5u) << text << " keys before the break: " << junk << " " << screenOf;
  }
}

// The same with a body of an XECUTE and a QUIT run from their forms: keys
// typed ahead of the loop are taken one a poll, so that with more keys
// before it the break key falls at a later poll: inside the XECUTE level
// (after its command, at its text's end), after the XECUTE command, after
// the QUIT, at the line's end, in the runs of the text before the body is
// readied and in the body's runs from its forms.
TEST(DecodedEngine, KeysAtThePollsOfABodyWithAnXecuteAgreeWithTheReference) {
  for (const char* text : {"S X=X+I", "S X=X+I,Y=I+1"})
  for (int n = 0; n <= 26; ++n) {
    std::string junk(static_cast<size_t>(n), 'a');
    if (n % 5 == 4) junk[static_cast<size_t>(n / 2)] = '\x10';
    uint64_t xecutes = 0, bodies = 0;
    auto run = [&](Recorder& rec) {
      fuzz::BoundedHost host(5'000'000, 8u << 20);
      host.terminalLike = true;
      host.typeAt(100, std::string("S X=0 F I=1:1:30 X \"") + text + "\" Q:I>25\r" + junk + "\x03");
      host.typeAt(5000, "W X,\" \",I\r");
      host.typeAt(6000, "F K=1:1:4 X \"S X=X+K\" W K\r");
      host.typeAt(7000, "ZGO\r");
      host.typeAt(8000, "W X,\" \",I\r");
      uint8_t cfg[kConfigSize];
      std::memcpy(cfg, builtinConfig(), kConfigSize);
      cfg[kCfgStartupFlag] = 0;
      auto m = std::make_unique<Machine>();
      rec.attach(*m);
      int status = runInterpreter(*m, host, cfg);
      if (!m->reference) xecutes = engine::decodedXecutes(*m);
      rec.finish(*m, host, status);
    };
    EXPECT_EQ(lockstep(run, nullptr, &bodies), "") << text << " keys before the break: " << n;
    EXPECT_GT(xecutes, 0u) << text << " keys before the break: " << n;
    if (n == 26) {
      EXPECT_GT(bodies, 0u);
    }
  }
}

// A routine of calls (loaded as TX): FOR bodies with a DO, called lines that run decoded
// and lines that do not, a call into another routine, lines of SET, IF and
// DO commands in a recursion, and a line of many SET arguments of varied
// lengths spread over more than the engine's slots hold, so that running
// it gives some of them the slots of the caller's forms.
std::vector<std::string> withBigLines(std::vector<std::string> r);
const std::vector<std::string> kRoutineTc = withBigLines({
    "TX ;calls",
    "A S X=0 F I=1:1:50 D INC",
    " W X,\" \",$S,! Q",
    "INC S X=X+I#99991 Q",
    "B S X=0,Y=0 F I=1:1:40 S Y=Y+1 D INC S Y=Y*2#1000",
    " W X,\" \",Y,! Q",
    "C S X=0 f I=1:1:30 d INC  s Y=I",
    " W X,\" \",Y,! Q",
    "D S X=0 F I=1:1:30 D ^TY S X=X+V+I",
    " W X,! Q",
    "E S X=0 F I=1:1:30 D WR",
    " W X,! Q",
    "WR S X=X+I W:I#10=0 X,\" \" Q",
    "F S $ZE=\"FT\",X=0 F I=1:1:30 D DIV",
    " W X,\" \",Y,! Q",
    "DIV S X=X+1,C=20-I,Y=X\\C Q",
    "FT W \"trap \",X,\" \",$ZE,! Q",
    "G S X=0 F I=1:1:30 D DIV",
    " W X,! Q",
    "H S X=0 F I=1:1:30 D QA",
    " W X,! Q",
    "QA S X=X+1 I X>20 Q X",
    " Q",
    "J S $ZE=\"FT\",X=0 F I=1:1:30 D QA",
    " W X,! Q",
    "K S A=0,B=0,X=0 F I=1:1:30 S A=A+I D BIG S B=B+A",
    " W A,\" \",B,\" \",X,! Q",
    "BIG S X=X+1",
    "L S SP=0,N=20,X=0 D R",
    " W X,\" \",SP,\" \",$T,! Q",
    "R S SP=SP+1,S(SP)=N",
    " I N>0 S N=N-1 D R",
    " S X=X+S(SP)#99991,SP=SP-1",
    " Q",
    "M S X=0 F I=1:1:30 D GO",
    " W X,! Q",
    "GO G GT",
    "GT S X=X+I Q",
    "N S X=0 F I=1:1:30 D BR",
    " W X,! Q",
    "BR S X=X+I B:I=12  Q",
});

// Puts after BIG, from the 20th call on, lines of SET arguments (values
// computed, not literals) of lengths that vary, about 2,400 characters in
// all, then a QUIT.
std::vector<std::string> withBigLines(std::vector<std::string> r) {
  auto big = std::find(r.begin(), r.end(), std::string("BIG S X=X+1"));
  std::vector<std::string> more = {" Q:I<20"};
  int n = 0;
  for (int line = 0; line < 10; ++line) {
    std::string l = " S ";
    while (l.size() < 230) {
      std::string name = "V" + std::to_string(n % 7 == 0 ? n * 10 : n);
      l += name + "=I+" + std::to_string(n % 3 == 0 ? n : 1) + ",";
      ++n;
    }
    l.back() = ' ';
    l.pop_back();
    more.push_back(l);
  }
  more.push_back(" Q");
  r.insert(big + 1, more.begin(), more.end());
  return r;
}

// Runs a session with kRoutineTc as routine TX (the XECUTE count is not
// looked at).
Run typedWithCalls(const std::string& lines, long budget = 5'000'000) {
  static uint64_t xecutes;
  return typedWithRoutine(lines, kRoutineTc, &xecutes, budget);
}

// FOR bodies with a DO of one remembered argument run from their forms,
// the called level as the text's DO runs it: a called line that runs
// decoded or not, mixed with SETs, lower-case words, a call into another
// routine, errors inside the called line with and without a trap (a
// division by zero, a QUIT with an argument), a GOTO in the called level, a
// called level that gives the body's slots to other texts, a break prompt
// inside the called level where lines run, and routines changed between
// calls in direct mode (another copy loaded, the label removed).  `bodies`:
// whether the engine must have run some bodies from their forms.
TEST(DecodedEngine, ForBodiesWithADoAgreeWithTheReference) {
  struct Case {
    const char* session;
    bool bodies;
  };
  const Case cases[] = {
      {"ZL TX\nD A\n", true},
      {"ZL TX\nD B\n", true},
      {"ZL TX\nD C\n", true},
      {"ZL TX\nD D\n", true},
      {"ZL TX\nD E\n", true},
      {"ZL TX\nD F\nW X\n", true},
      {"ZL TX\nD G\nW X\n", true},
      {"ZL TX\nD H\nW X\n", true},
      {"ZL TX\nD J\nW X\n", true},
      {"ZL TX\nD K\n", true},
      {"ZL TX\nD M\n", true},
      {"ZL TX\nD N\nW X\nF K=1:1:3 S X=X+K\nS X=X*2 D INC\nZGO\nW X\n", true},
      {"ZL TX\nD A\nZS TZ\nZL TZ\nD A\nZL TX\nD A\n", true},
      {"ZL TX\nD A\nZR  ZI \"A S X=0 F I=1:1:5 D INC\"\nD A\nZI \"INC S X=X+5 Q\"\nD A W X\n", true},
      {"ZL TX\nD A\nZR  ZI \"A S X=0 F I=1:1:5 D INC S Y=I\"\nZI \"INC S X=X+5 Q\"\nD A W X\n", true},
      // Bodies the engine leaves to the text interpreter.
      {"ZL TX\nS X=0 F I=1:1:30 D INC\nW X\n", false},
      {"ZI \"T S X=0 F I=1:1:30 D INC:I>3\"\nZI \" F I=1:1:9 D INC,INC\"\nZI \" F I=1:1:9 D INC+0\"\n"
       "ZI \" F I=1:1:9 D @Y\"\nZI \"INC S X=X+I Q\"\nS Y=\"INC\" D T W X\n",
       false},
      {"ZI \"T S X=0 F I=1:1:30 D INC X \"\"S X=X+1\"\"\"\nZI \"INC S X=X+I Q\"\nD T W X\n", false},
  };
  for (const Case& c : cases) {
    uint64_t bodies = 0;
    EXPECT_EQ(lockstep(typedWithCalls(c.session), nullptr, &bodies), "") << c.session;
    if (c.bodies) {
      EXPECT_GT(bodies, 0u) << c.session;
    } else {
      EXPECT_EQ(bodies, 0u) << c.session;
    }
  }
}

// Routine lines of SET, IF and DO commands whose arguments are decoded run
// as bodies in every level that runs them: a recursion through a line that
// calls its own level (the same line's body in use at every depth), an IF
// that is false at the bottom, errors part-way through a line with and
// without a trap, many lines that share the places where line bodies are
// kept, lines changed between runs, and the lines left to the text
// interpreter (a QUIT with a condition, an XECUTE, a FOR, a comment).
TEST(DecodedEngine, RoutineLinesOfDecodedCommandsAgreeWithTheReference) {
  std::string many = "ZI \"Q I N>0 S N=N-1 D Q S X=X*3#1000\"\n";
  for (int i = 0; i < 40; ++i) {
    std::string n = std::to_string(i);
    many += "ZI \" S X=X+" + n + ",Y" + std::to_string(i % 7) + "=X S Z=X+" + n + " S W=Z*2 S V=W+" + n + "\"\n";
  }
  many += "ZI \" I N>0 S N=N-1 D Q S X=X*7#1000\"\nZI \" Q\"\nS X=0,N=6 D Q W X,\" \",Y3\nS N=4 D Q W X\n";
  struct Case {
    std::string session;
    bool lines;
  };
  const Case cases[] = {
      {"ZL TX\nD L\nD L\nS N=5 D R W X,\" \",SP\n", true},
      {"ZI \"T S X=0,N=8 D R W X,\"\" \"\",Y,\"\" \"\",$T\"\nZI \"R S X=X+1,Y=1\\(5-N)\"\n"
       "ZI \" I N>0 S N=N-1 D R\"\nZI \" Q\"\nD T\nW X,\" \",N\n",
       true},
      {"ZI \"T S $ZE=\"\"E\"\",X=0,N=8 D R W X,\"\" \"\",Y\"\nZI \"R S X=X+1,Y=1\\(5-N)\"\n"
       "ZI \" I N>0 S N=N-1 D R\"\nZI \" Q\"\nZI \"E W \"\"trap \"\",X,\"\" \"\",N,\"\" \"\",$ZE Q\"\nD T\nW X\n",
       true},
      {many, true},
      {"ZI \"T S X=0,N=9 D R W X\"\nZI \"R I N>0 S N=N-1,X=X+N D R\"\nZI \" Q\"\nD T\nD T\n"
       "ZR  ZI \"T S X=0,N=9 D R W X\"\nZI \"R I N>0 S N=N-1,X=X+N*2 D R\"\nZI \" Q\"\nD T\nD T\n",
       true},
      // Lines the engine leaves to the text interpreter.
      {"ZI \"T S X=0,N=9 D R W X\"\nZI \"R Q:N=0  S N=N-1,X=X+N D R\"\nZI \" S X=X+1 X \"\"S X=X+2\"\"\"\n"
       "ZI \" F K=1:1:2 S X=X+K\"\nZI \" S X=X+1 ;c\"\nZI \" Q\"\nD T\nD T\nD T\n",
       false},
  };
  for (const Case& c : cases) {
    uint64_t lines = 0;
    EXPECT_EQ(lockstep(typedWithCalls(c.session), nullptr, nullptr, &lines), "") << c.session;
    if (c.lines) {
      EXPECT_GT(lines, 0u) << c.session;
    } else {
      EXPECT_EQ(lines, 0u) << c.session;
    }
  }
}

// With the stack nearly full the DO of a body or of a line goes the text
// interpreter's way, so that error 1 arises where it does there: a
// recursion through a line of decoded commands that runs a loop of calls
// on its way down and on its way back, nested in FORs that take more stack,
// for depths around the one where the stack runs out.
TEST(DecodedEngine, DosOfBodiesAndLinesAtEveryDepthAgreeWithTheReference) {
  for (const char* outer : {"", "F J=1:1:1 ", "F J=1:1:1 F H=1:1:1 "}) {
    std::vector<std::string> routine = kRoutineTc;
    routine.push_back(std::string("DL S N=N+1 ") + outer + "F I=1:1:3 D INC");
    routine.push_back(" I N<DP S Z=Z+N D DL");
    routine.push_back(std::string(" S Z=Z-N ") + outer + "F I=1:1:3 D INC");
    routine.push_back(" Q");
    for (int depth = 20; depth <= 44; ++depth) {
      uint64_t ignored = 0, lines = 0;
      std::string s = "B 0\nS N=0,Z=0,X=0,DP=" + std::to_string(depth) + " D DL^TX\nW N,\" \",Z,\" \",X\n";
      EXPECT_EQ(lockstep(typedWithRoutine(s, routine, &ignored), nullptr, nullptr, &lines), "") << s << outer;
    }
  }
}

// The run ends at every poll of a loop of calls and of a recursion through
// decoded lines: the end falls at the same poll, in the body, in the called
// level or between a line's commands, with the same state.
TEST(DecodedEngine, DosOfBodiesAndLinesPollWhereTheTextInterpreterPolls) {
  for (const char* s : {"ZL TX\nF J=1:1:20 D A\n", "ZL TX\nF J=1:1:20 D L\n"}) {
    for (long budget = 30; budget <= 200; ++budget) {
      EXPECT_EQ(lockstep(typedWithCalls(s, budget)), "") << s << " budget " << budget;
    }
    uint64_t bodies = 0, lines = 0;
    EXPECT_EQ(lockstep(typedWithCalls(s, 3000), nullptr, &bodies, &lines), "") << s;
    EXPECT_GT(bodies + lines, 5u) << s;
  }
}

// With the break keys enabled, keys queued while a loop of calls runs are
// taken one a poll, so that with more keys before it the break key falls
// at a later poll: in the body, in the called level, after the DO, after
// the QUIT, at the line's end; the break prompt (which runs calls of its
// own) then goes on with ZGO.
TEST(DecodedEngine, KeysAtThePollsOfABodyWithADoAgreeWithTheReference) {
  for (int n = 0; n <= 60; ++n) {
    std::string junk(static_cast<size_t>(n), 'a');
    if (n % 5 == 4) junk[static_cast<size_t>(n / 2)] = '\x10';
    uint64_t bodies = 0;
    auto run = [&](Recorder& rec) {
      fuzz::BoundedHost host(5'000'000, 8u << 20);
      host.terminalLike = true;
      host.writeFile(2, "TX.MMP", routineFile(kRoutineTc));
      host.typeAt(100, "ZL TX S X=0 D B\r" + junk + "\x03");
      host.typeAt(5000, "W X,\" \",I\r");
      host.typeAt(6000, "F K=1:1:4 D INC W K\r");
      host.typeAt(7000, "ZGO\r");
      host.typeAt(8000, "W X,\" \",I\r");
      uint8_t cfg[kConfigSize];
      std::memcpy(cfg, builtinConfig(), kConfigSize);
      cfg[kCfgStartupFlag] = 0;
      auto m = std::make_unique<Machine>();
      rec.attach(*m);
      int status = runInterpreter(*m, host, cfg);
      rec.finish(*m, host, status);
    };
    EXPECT_EQ(lockstep(run, nullptr, &bodies), "") << "keys before the break: " << n;
    if (n == 60) {
      EXPECT_GT(bodies, 0u);
    }
  }
}

// A $ORDER walk whose reads and $DATA of the node reached find it where
// the walk left it, while the array and the locals around it change in
// every way under it: nodes added before and after the node and below it,
// the node, its neighbours (so that the slots move, and so that its freed
// bytes stay as they were) and the whole array killed, every local or all
// but a few killed between two reads of one place, the node's value and the
// subscript local's value grown so that their entries move, other locals
// grown, two arrays and two subscript locals taken in turn, the walk going
// past its array into the next one, the walk's local killed (an undefined
// error), and the walk run when the symbol table or $STORAGE is all but
// used up (error 31 part-way) and at every depth of a recursion that ends
// in error 1.
TEST(DecodedEngine, AnOrderWalkWhoseArrayChangesUnderItAgreesWithTheReference) {
  const std::string walk = "S K=\"\",X=0 F N=1:1:60 S K=$O(A(K)) Q:K=\"\"  ";
  const std::string show = "W X,\" \",N,\" \",K,\" \",$S\n";
  const std::string evens = "K  F I=2:2:40 S A(I)=I\nS B(3)=7,B(9)=1\n";
  const std::string thirty = "K  F I=1:1:30 S A(I)=I,B(I)=I*2,AB(I)=I*3\n";
  const std::string sessions[] = {
      // New nodes right after the node, and right before it.
      evens + walk + "S X=X+A(K)+$D(A(K)),L=K+1,A(L)=N,X=X+A(K)*$D(A(K))+$D(A(L))\n" + show,
      evens + walk + "S L=K-1,A(L)=N,X=X+A(K)*$D(A(K))+$D(A(L))\n" + show,
      // Descendants of the node, made by the text interpreter in the body.
      thirty + walk + "S X=X+$D(A(K)) S:K#3=0 A(K,1)=N S X=X+$D(A(K))+A(K)\n" + show,
      thirty + walk + "S X=X+$D(A(K)) S:K#3=0 A(K+1,1)=N S X=X+$D(A(K))+A(K)\n" + show,
      // The node, the node before it, the array and all but a few locals killed.
      thirty + walk + "S X=X+A(K)+$D(A(K)) K:K#4=0 A(K) S X=X+$D(A(K))\n" + show,
      thirty + walk + "S X=X+A(K)+$D(A(K)) K:K#5=0 A(K-1) S X=X*2+$D(A(K))+A(K)#9973\n" + show,
      thirty + walk + "S X=X+A(K)+$D(A(K)) K:K#4=0 A(K+1) S X=X*2+$D(A(K))+A(K)#9973\n" + show,
      evens + walk + "S X=X+A(K)+$D(A(K)) K:K#8=0 A(K-2),A(K) S X=X*3+$D(A(K))#9973\n" + show,
      thirty + walk + "S X=X+A(K) K:K=12 A S:K=12 A(K)=1,A(K+3)=2,A(K+7)=3 S X=X+$D(A(K))\n" + show,
      thirty + walk + "S X=X+A(K) K:K=9 (A,K,X,N) S X=X+$D(A(K))+$D(B(K))+A(K)\n" + show,
      thirty + "S K=\"9\",X=0 F J=1:1:3 S X=X+A(K)+$D(A(K))\n"
               "K  S Q=\"abcdefghijklmnopqrstu\",A(8)=1,A(10)=3,K=\"9\",A(9)=2,X=0 F J=1:1:3 S X=X+A(K)+$D(A(K))+$D(A(10))\n"
               "W X,\" \",$S\n",
      thirty + "ZI \"T S X=$D(A(K))+A(K)\"\nS K=\"9\" D T,T,T W X\nK (X) D T W X\nS K=\"9\",A(9)=1 D T,T W X\nK  D T W X\n",
      // The node's value and the subscript local's grown and shrunk: their
      // entries move; another local grown beside them.
      thirty + walk + "S Y=A(K)+$D(A(K)),A(K)=\"abcdefghijklmnopqrstuvwxyz\"_K,X=X+$L(A(K))+$D(A(K))\n" + show,
      thirty + walk + "S M=K,K=\"abcdefghijklmnopqrstuvwxyz\",K=M,X=X+A(K)+$D(A(K))\n" + show,
      thirty + "S Z=\"\"\n" + walk + "S Z=Z_\"ab\",X=X+A(K)+$D(A(K)),C(K)=Z,X=X+$L(C(K))+A(K)\n" + show,
      // Two arrays and two subscript locals in turn (AB shares A's first
      // and last letters).
      thirty + "S L=5\n" + walk +
          "S X=X+A(K)+B(K)+A(L)+AB(K)+$D(B(L))+$D(A(K)),L=$O(B(L)) S:L=\"\" L=1\n" + show,
      thirty + "S L=\"\"\n" + walk + "S L=$O(AB(L)),X=X+AB(L)+A(K)+$D(AB(L))+$D(A(K))\n" + show,
      // The walk's local killed: an undefined subscript.
      thirty + walk + "S X=X+A(K) K:K=7 K S X=X+A(K)\n" + show,
  };
  for (const std::string& s : sessions) {
    uint64_t runs = 0;
    EXPECT_EQ(lockstep(typed(s), &runs), "") << s;
    EXPECT_GT(runs, 20u) << s;
  }
  // The symbol table all but full: new nodes part-way fail with error 31,
  // and the walk goes on over what was stored.
  std::string full =
      "K  F I=1:1:30 S A(I)=I\nS F=0 F I=1:1 S F=F+1,F(I)=\"abcdefghijklmnopqrstuvwxyz\" Q:I>100000\n"
      "K F(F-1),F(F-3),F(F-5) W $S\n";
  for (const char* body : {"S L=K+100,A(L)=N,X=X+A(K)+$D(A(K))\n", "S X=X+A(K)+$D(A(K)),A(K)=\"abcdefghij\"_K\n"})
    full += walk + body + show + "W $D(A(K)) " + walk + "S X=X+A(K)+$D(A(K))\n" + show;
  EXPECT_EQ(lockstep(typed(full)), "");
  // $STORAGE all but used up by routine text: new nodes part-way fail with
  // error 31 when the index has no room left.
  std::string storage =
      evens + "F I=1:1 Q:$S<100  ZI \" S Y=\"\"" + std::string(100, 'y') + "\"\"\"\nW $S\n" + walk +
      "S L=K+1000,A(L)=N,X=X+A(K)+$D(A(K))\n" + show + walk + "S X=X+A(K)+$D(A(K))\n" + show;
  EXPECT_EQ(lockstep(typed(storage)), "");
  // A walk at every depth of a recursion, until error 1.
  const char* deep =
      "ZI \"R S D=D+1,K=\"\"\"\" F N=1:1 S K=$O(A(K)) Q:K=\"\"\"\"  S X=X+A(K)#9973,C=C+$D(A(K))\"\nZI \" D R\"\n"
      "K  F I=1:1:12 S A(I)=I\nS D=0,X=0,C=0 D R\nW D,\" \",X,\" \",C,\" \",K\n";
  uint64_t bodies = 0;
  EXPECT_EQ(lockstep(typed(deep), nullptr, &bodies), "");
  EXPECT_GT(bodies, 10u);
}

// An XECUTE of a SET whose value is one local copies that local's record
// as the text interpreter does, whatever its kind: a number's text stays
// text, not the binary number its value would make.
TEST(DecodedEngine, AnXecutedSetOfOneLocalCopiesItsRecord) {
  const char* sessions[] = {
      "S X=12 F I=1:1:5 X \"S Y=X\"\nW Y,\" \",$S\n",
      "S X=0012 F I=1:1:5 X \"S Y=X\"\nW Y,\" \",$S\n",
      "S X=12.5 F I=1:1:5 X \"S Y=X\"\nW Y,\" \",$S\n",
      "S X=5+7 F I=1:1:5 X \"S Y=X\"\nW Y,\" \",$S\n",
  };
  for (const char* s : sessions) {
    uint64_t runs = 0;
    EXPECT_EQ(lockstep(typed(s), &runs), "") << s;
    EXPECT_GT(runs, 2u) << s;
  }
}

}  // namespace
}  // namespace tessera::testing
