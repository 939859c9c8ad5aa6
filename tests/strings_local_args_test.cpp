// A string function's argument that is one plain local name is read
// directly, its characters left in the variable's record.  Each call must
// give what the general evaluation of the same argument gives (the name
// followed by _"" reaches the same value with the same stack use when the
// value is text), fail with error 1 at exactly the same room, raise the
// same errors at the same text position, and step aside for every other
// form of argument.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "variables/symbols.h"
#include "variables_fixture.h"

namespace {

using namespace tessera;

class LocalArgs : public vtest::VariablesTest {
 protected:
  void SetUp() override {
    VariablesTest::SetUp();
    set("S=\"alpha,beta,gamma,delta\",D=\",\",E=\"mm\",K=3,Z=\"\"");
    set("L=$J(\"ab,\",120)_$J(\"cd\",120)");
    set("B=-1234,Q=1/3,N=12.50,LONGNAMEXY=\"long,name\",%P=\"pct,val\"");
  }

  void set(const std::string& assignment) { ASSERT_EQ(run("S " + assignment), -1) << assignment; }

  // The value record of the plain local `name`.
  uint8_t* record(const std::string& name) {
    uint16_t key = kScratch;
    m->mem[key] = 0;
    m->mem[key + 1] = static_cast<uint8_t>(name.size());
    std::memcpy(m->mem + key + 2, name.data(), name.size());
    bool found = false;
    uint16_t slot = symFind(*m, key, &found);
    EXPECT_TRUE(found) << name;
    return m->mem + symFoundValue(*m, slot, static_cast<uint16_t>(2 + name.size()));
  }

  // The result of `expr` with `room` bytes above the value stack top, and
  // where the text pointer stood when it ended or failed.
  std::pair<std::string, int> evalAt(const std::string& expr, int room) {
    uint16_t base = m->vsp;
    m->msp = static_cast<uint16_t>(base + room);
    std::string r = eval(expr);
    int at = m->tp - kConsoleLine;
    m->msp = kStackEnd;
    return {r, at};
  }
};

// Each direct form beside the same call with the local arguments written
// X_"" (which the evaluator reads in full).
const std::vector<std::pair<std::string, std::string>> kTextCases = {
    {"$L(S)", "$L(S_\"\")"},
    {"$L(S,D)", "$L(S_\"\",D_\"\")"},
    {"$L(L,D)", "$L(L_\"\",D_\"\")"},
    {"$L(Z)", "$L(Z_\"\")"},
    {"$L(S,Z)", "$L(S_\"\",Z_\"\")"},
    {"$P(S,D)", "$P(S_\"\",D_\"\")"},
    {"$P(S,D,3)", "$P(S_\"\",D_\"\",3)"},
    {"$P(S,D,2,3)", "$P(S_\"\",D_\"\",2,3)"},
    {"$P(S,D,K)", "$P(S_\"\",D_\"\",K)"},
    {"$P(S,D,K+1,9)", "$P(S_\"\",D_\"\",K+1,9)"},
    {"$P(S,\",\",K)", "$P(S_\"\",\",\",K)"},
    {"$P(L,D,40,41)", "$P(L_\"\",D_\"\",40,41)"},
    {"$P(S,S)", "$P(S_\"\",S_\"\")"},
    {"$P(LONGNAMEXY,D,2)", "$P(LONGNAMEXY_\"\",D_\"\",2)"},
    {"$P(%P,D,2)", "$P(%P_\"\",D_\"\",2)"},
    {"$E(S)", "$E(S_\"\")"},
    {"$E(S,2,3)", "$E(S_\"\",2,3)"},
    {"$E(L,100,240)", "$E(L_\"\",100,240)"},
    {"$E(S,K,$L(S))", "$E(S_\"\",K,$L(S_\"\"))"},
    {"$E(N,2)", "$E(N_\"\",2)"},
    {"$F(S,E)", "$F(S_\"\",E_\"\")"},
    {"$F(S,E,K)", "$F(S_\"\",E_\"\",K)"},
    {"$F(L,\"cd\")", "$F(L_\"\",\"cd\")"},
    {"$F(S,Z,5)", "$F(S_\"\",Z_\"\",5)"},
    {"$F(S,$E(S,2,3))", "$F(S_\"\",$E(S_\"\",2,3))"},
    {"$A(S)", "$A(S_\"\")"},
    {"$A(S,K)", "$A(S_\"\",K)"},
    {"$A(L,240)", "$A(L_\"\",240)"},
    {"$A(N,3)", "$A(N_\"\",3)"},
    {"$L(N)", "$L(N_\"\")"},
    {"$L(S)+$L(S)", "$L(S_\"\")+$L(S_\"\")"},
};

TEST_F(LocalArgs, AgreeWithTheGeneralEvaluation) {
  // S a string, K and N numeric texts (a fraction-digit byte in the record),
  // I made integer text, B a binary integer, Q a decimal.
  set("I=\"-407\"");
  record("I")[0] = kTypeIntText;
  const std::pair<const char*, uint8_t> types[] = {{"S", kTypeString},   {"K", kTypeNumText},
                                                   {"N", kTypeNumText},  {"I", kTypeIntText},
                                                   {"B", kTypeBinary},   {"Q", kTypeDecimal}};
  for (const auto& [name, type] : types) ASSERT_EQ(record(name)[0], type) << name;
  for (const auto& [direct, general] : kTextCases) EXPECT_EQ(eval(direct), eval(general)) << direct;
  const std::pair<std::string, std::string> others[] = {
      {"$L(B)", "5"},          {"$E(B,1,2)", "-1"},  {"$A(B)", "45"},       {"$F(B,3)", "5"},
      {"$P(B,3)", "-12"},      {"$L(Q)", "10"},      {"$E(Q,1,3)", ".33"},  {"$P(S,D,K)", "gamma"},
      {"$L(N)", "4"},          {"$E(N,3,4)", ".5"},  {"$L(I)", "4"},        {"$P(I,0,2)", "7"},
      {"$F(S,E)", "16"},       {"$L(S,D)", "4"},     {"$E(LONGNAMEXY,2,4)", "ong"},
  };
  for (const auto& [expr, want] : others) {
    EXPECT_EQ(eval(expr), want) << expr;
    EXPECT_EQ(eval(expr), eval("$E(" + expr + ",1,255)")) << expr;
  }
}

// Every room from none to more than the longest case needs: the same result
// or the same error (where errors are raised is held in the next test).
TEST_F(LocalArgs, FullStackFailsAlike) {
  for (const auto& [direct, general] : kTextCases) {
    for (int room = 0; room <= 340; ++room) {
      auto want = evalAt(general, room);
      auto got = evalAt(direct, room);
      ASSERT_EQ(got.first, want.first) << direct << " with room " << room;
    }
  }
  // A value fits only when its bytes and the key below fit with the
  // expression's nesting account: the boundary of the 240-character L.
  std::string want = eval("$L(L)");
  ASSERT_EQ(want, "240");
  int first = -1;
  for (int room = 0; room <= 400 && first < 0; ++room)
    if (evalAt("$L(L)", room).first == want) first = room;
  // (the call's own expression takes an account as well)
  EXPECT_EQ(first, 16 + 16 + 3 + 2 + 240 + 2);
}

// Errors raised while the name is read leave the text pointer where the
// evaluator leaves it: error 1 of the nesting account before the name,
// error 3 and the push's error 1 after it.
TEST_F(LocalArgs, ErrorsAndWhereTheyAreRaised) {
  EXPECT_EQ(evalAt("$L(UNDEF)", 2000), std::make_pair(std::string("error 3"), 8));
  EXPECT_EQ(evalAt("$P(S,UNDEF)", 2000), std::make_pair(std::string("error 3"), 10));
  EXPECT_EQ(evalAt("$L(S)", 61), std::make_pair(std::string("error 1"), 3));
  EXPECT_EQ(evalAt("$L(S)", 62), std::make_pair(std::string("22"), 5));
  EXPECT_EQ(evalAt("$L(L)", 278), std::make_pair(std::string("error 1"), 4));
  EXPECT_EQ(evalAt("$L(L_\"\")", 278), std::make_pair(std::string("error 1"), 4));
  m->undefinedReadsEmpty = true;
  EXPECT_EQ(eval("$L(UNDEF)"), "0");
  EXPECT_EQ(eval("$P(S,UNDEF,2)"), "");
  EXPECT_EQ(eval("$F(S,UNDEF,3)"), "3");
  m->undefinedReadsEmpty = false;
  // A record of no known type is error 32, as the evaluator finds it.
  uint8_t* rec = record("E");
  uint8_t saved = rec[0];
  for (uint8_t bad : {uint8_t{0}, uint8_t{6}, uint8_t{200}}) {
    rec[0] = bad;
    EXPECT_EQ(eval("$F(S,E)"), "error 32");
    EXPECT_EQ(eval("$F(S,E_\"\")"), "error 32");
  }
  rec[0] = kTypeNumText;
  uint8_t len = rec[1];
  rec[1] = 0;
  EXPECT_EQ(eval("$L(E)"), "error 32");
  EXPECT_EQ(eval("$L(E_\"\")"), "error 32");
  rec[1] = len;
  rec[0] = saved;
  EXPECT_EQ(eval("$L(E)"), "2");
}

// Other forms of argument keep the general way and still see the variable.
TEST_F(LocalArgs, OtherFormsStepAside) {
  set("A(1)=\"x,y\",I=\"D\"");
  const std::pair<std::string, std::string> cases[] = {
      {"$P(A(1),D,2)", "y"},  {"$L(@I)", "1"},      {"$L(S_E)", "24"},  {"$P(S,D_\"\",2)", "beta"},
      {"$L(S'=\"\")", "1"},   {"$L(S?1.E)", "1"},   {"$E(S,K,K)", "p"}, {"$L(S )", "error 12"},
      {"$L(S,)", "error 20"}, {"$P(S D)", "error 22"},
  };
  for (const auto& [expr, want] : cases) EXPECT_EQ(eval(expr), want) << expr;
}

}  // namespace
