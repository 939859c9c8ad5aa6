// The short ways of a $ORDER loop over a local array held against the
// general ones: the string comparison with a literal that compares with the
// literal's text where it stands, and the $ORDER and $DATA steps that judge
// the node after a key in one comparison of key bytes.  Each must give what
// the general way gives and step aside where it cannot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/char_class.h"
#include "base/partition.h"
#include "variables_fixture.h"

namespace {

using namespace tessera;

class LocalsPaths : public vtest::VariablesTest {
 protected:
  void set(const std::string& assignment) { ASSERT_EQ(run("S " + assignment), -1) << assignment; }

  // Evaluates with `room` bytes between the value stack and the machine
  // stack, and puts the stacks back.
  std::string evalWithRoom(const std::string& expr, int room) {
    uint16_t saved = m->msp;
    m->msp = static_cast<uint16_t>(m->vsp + room);
    std::string r = eval(expr);
    m->msp = saved;
    return r;
  }
};

// A literal right after a comparison operator is compared in place; the
// same literal in parentheses is pushed and compared the general way.  Left
// values of every kind, every comparison and its negation, literals that
// are empty, equal, longer, shorter, and literals the short way leaves to
// the general one (doubled quotes); and what follows the literal is read
// on from the right place.
TEST_F(LocalsPaths, ACompareWithALiteralGivesWhatPushingItGives) {
  const char* lefts[] = {"\"\"",  "\"a\"", "\"abc\"", "\"a\"\"b\"",
                         "123", "1.50",  "-0",      "\"abcdefghijklmnopqrstuvwxyz\""};
  const char* ops[] = {"=", "[", "]", "'=", "'[", "']"};
  const char* literals[] = {"\"\"",    "\"a\"",   "\"abc\"", "\"ab\"",     "\"abcd\"",
                            "\"b\"",   "\"123\"", "\"1.5\"", "\"0\"",      "\"a\"\"b\"",
                            "\"\"\"\"", "\"abcdefghijklmnopqrstuvwxyz\""};
  for (const char* l : lefts) {
    set(std::string("X=") + l);
    for (const char* op : ops) {
      for (const char* lit : literals) {
        std::string direct = std::string("X") + op + lit;
        std::string general = std::string("X") + op + "(" + lit + ")";
        EXPECT_EQ(eval(direct), eval(general)) << "X=" << l << ": " << direct;
        EXPECT_EQ(eval(direct + "_\"z\""), eval(general + "_\"z\"")) << "X=" << l << ": " << direct;
        EXPECT_EQ(eval(direct + "+1=2"), eval(general + "+1=2")) << "X=" << l << ": " << direct;
      }
    }
  }
  // A first operand other than a plain variable, and concatenation, which
  // is no comparison.
  EXPECT_EQ(eval("1=\"1\""), "1");
  EXPECT_EQ(eval("\"ab\"]\"a\"\"\""), eval("\"ab\"](\"a\"\"\")"));
  EXPECT_EQ(eval("X_\"\"=X"), "1");
  EXPECT_EQ(eval("\"a\"_\"b\"=\"ab\""), "1");
}

// Literals that end badly raise the errors of the general way, and a
// literal of 256 characters is error 11 there too; in skip mode nothing is
// compared and a bad literal is still an error.
TEST_F(LocalsPaths, ALiteralThatEndsBadlyIsLeftToTheGeneralWay) {
  set("X=\"ab\"");
  std::string control = std::string("X=\"a") + '\x01' + "b\"";
  std::string max(255, 'x'), over(256, 'x');
  set("Y=$J(\"\",255)");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"X=\"ab", "X=(\"ab"},
      {control, std::string("X=(\"a") + '\x01' + "b\")"},
      {"X=\"" + over + "\"", "X=(\"" + over + "\")"},
      {"X=\"" + max + "\"", "X=(\"" + max + "\")"},
      {"X'=\"" + max + "\"", "X'=(\"" + max + "\")"},
  };
  for (const auto& [direct, general] : cases) EXPECT_EQ(eval(direct), eval(general)) << direct;
  EXPECT_EQ(eval("X=\"" + over + "\""), "error 11");
  EXPECT_EQ(eval("X=\"ab"), "error " + std::to_string(kErrLiteral));
  EXPECT_EQ(run("S:0 Y=X=\"ab"), run("S:0 Y=X=(\"ab"));
  EXPECT_EQ(run("S:0 Y=X=\"ab\""), -1);
  EXPECT_EQ(eval("Y=$J(\"\",255)"), "1");
}

// With the stack nearly full the comparison needs the room it needs the
// general way: a literal compared in place and one of as many characters
// that a doubled quote leaves to the general way (pushed, then compared)
// first succeed with the same room, and below it both are error 1.
TEST_F(LocalsPaths, ACompareWithALiteralNeedsTheRoomOfThePush) {
  set("X=\"abcdefghij\"");
  const std::pair<const char*, const char*> pairs[] = {
      {"X=\"abcdefghij\"", "X=\"abcdefghi\"\"\""},
      {"X'[\"abcdefghijklmnopqrstuvwxyz0123456789\"", "X'[\"abcdefghijklmnopqrstuvwxyz012345678\"\"\""},
      {"X]\"a\"", "X]\"\"\"\""},
  };
  for (const auto& [direct, general] : pairs) {
    SCOPED_TRACE(direct);
    auto firstRoom = [&](const char* expr) {
      for (int room = 0; room < 300; ++room) {
        std::string got = evalWithRoom(expr, room);
        if (got != "error 1") return room;
      }
      return -1;
    };
    int need = firstRoom(general);
    ASSERT_GT(need, 0);
    EXPECT_EQ(firstRoom(direct), need);
    for (int room = need; room < need + 40; ++room) EXPECT_EQ(evalWithRoom(direct, room), eval(direct)) << room;
  }
}

// The node after a key judged in one comparison: a node with fewer
// subscripts after it (no sibling), a descendant after it (the search
// takes over), keys of one word and of several, subscripts that differ
// only past the first eight bytes or only in their length bytes, and
// names that share their first characters.
TEST_F(LocalsPaths, TheNodeAfterAKeyIsJudgedAsTheSearchJudgesIt) {
  set("A(1,5)=1,A(2)=2,A(2,\"x\")=3,A(3,1,1)=4,AB(1)=5");
  set("LONGNAME(\"abcdefgh\")=1,LONGNAME(\"abcdefghi\")=2,LONGNAME(\"abcdefgi\")=3,LONGNAME(\"abcdefgh\",1)=4");
  set("S(\"abcdefghijklmnop\")=1,S(\"abcdefghijklmnoq\")=2,S(\"abcdefghijklmnop\",\"q\")=3");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"$O(A(1,5))", ""},          {"$O(A(1,4))", "5"},         {"$O(A(1))", "2"},
      {"$O(A(2))", "3"},           {"$O(A(2,\"\"))", "x"},     {"$O(A(2,\"x\"))", ""},
      {"$O(A(3))", ""},            {"$O(A(3,1))", ""},          {"$O(A(3,\"\"))", "1"},
      {"$O(A(4))", ""},            {"$O(AB(1))", ""},           {"$O(A(\"\"))", "1"},
      {"$D(A(1))", "10"},          {"$D(A(1,5))", "1"},         {"$D(A(2))", "11"},
      {"$D(A(3))", "10"},          {"$D(A(3,1))", "10"},        {"$D(A(3,1,1))", "1"},
      {"$D(A(4))", "0"},           {"$D(AB)", "10"},            {"$D(A(1,5,1))", "0"},
      {"$O(LONGNAME(\"abcdefgh\"))", "abcdefghi"},
      {"$O(LONGNAME(\"abcdefghi\"))", "abcdefgi"},
      {"$O(LONGNAME(\"abcdefg\"))", "abcdefgh"},
      {"$O(LONGNAME(\"abcdefgi\"))", ""},
      {"$D(LONGNAME(\"abcdefgh\"))", "11"},
      {"$D(LONGNAME(\"abcdefg\"))", "0"},
      {"$D(LONGNAMEXYZ(\"abcdefghi\"))", "1"},
      {"$D(LONGNAM(\"abcdefghi\"))", "0"},
      {"$O(S(\"abcdefghijklmnop\"))", "abcdefghijklmnoq"},
      {"$O(S(\"abcdefghijklmno\"))", "abcdefghijklmnop"},
      {"$O(S(\"abcdefghijklmnop\",\"\"))", "q"},
      {"$D(S(\"abcdefghijklmnop\"))", "11"},
      {"$D(S(\"abcdefghijklmnoq\"))", "1"},
      {"$D(S(\"abcdefghijklmnopq\"))", "0"},
  };
  for (const auto& [expr, want] : cases) EXPECT_EQ(eval(expr), want) << expr;
}

// A walk whose steps each leave the node found as the key's hint, with the
// reads and $DATA of the node between the steps, while nodes come and go
// right after the walk's key: every step still sees the table as it is.
TEST_F(LocalsPaths, AWalkSeesNodesSetAndKilledNextToItsKey) {
  for (int i = 1; i <= 9; ++i) set("A(" + std::to_string(i * 10) + ")=" + std::to_string(i));
  set("K=\"\"");
  std::string seen;
  for (int step = 0; step < 40; ++step) {
    set("K=$O(A(K))");
    std::string k = eval("K");
    if (k.empty()) break;
    seen += k + ",";
    ASSERT_EQ(eval("$D(A(K))"), "1") << k;
    int n = std::stoi(k);
    if (n == 20) set("A(25)=0");  // a new node right after the key
    if (n == 30) {
      ASSERT_EQ(run("K A(40)"), -1);  // the next node goes
    }
    if (n == 50) set("A(50,1)=0");  // a descendant right after the key
    if (n == 70) set("A(70)=7");    // the node itself changes, not the table
  }
  EXPECT_EQ(seen, "10,20,25,30,50,60,70,80,90,");
  EXPECT_EQ(eval("$D(A(50))"), "11");
  EXPECT_EQ(eval("$O(A(50))"), "60");
}

}  // namespace

namespace {

// A subscript taken from a variable whose text is digits but for one
// character just outside "0".."9" (or with its top bit set) is a string:
// it sorts after every number and after the string "+", as the text
// written out would; digits alone (no leading zero) are a number.
TEST_F(LocalsPaths, ANameSubscriptWithANearDigitIsAString) {
  const char* texts[] = {"1:", "1/", "12345678:", "1234567/", "9\x80", "1\xb1", "1 ", "01", "1234567", "12345678"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    ASSERT_EQ(run("K A"), -1);
    set("A(50)=1,A(\"+\")=1,K=$C(" + std::to_string(static_cast<uint8_t>(t[0])) + ")");
    for (const char* c = t + 1; *c; ++c) set("K=K_$C(" + std::to_string(static_cast<uint8_t>(*c)) + ")");
    set("A(K)=2");
    std::string text(t);
    bool number = text == "1234567" || text == "12345678";
    EXPECT_EQ(eval("$O(A(50))"), number ? text : "+");
    EXPECT_EQ(eval("$O(A(\"+\"))"), number ? "" : eval("K"));
    EXPECT_EQ(eval("$D(A(K))"), "1");
    EXPECT_EQ(eval("A(K)"), "2");
  }
}

}  // namespace
