// The direct readings of the string functions: a one-letter function name,
// a plain digit literal or a short string literal as a whole argument, and
// the first-character search of $FIND, $PIECE and $LENGTH.  Each must give
// what the general evaluation gives, and step aside where it would not.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/char_class.h"
#include "base/errors.h"
#include "base/partition.h"
#include "decimal/conversions.h"
#include "values/eval.h"
#include "values/string_functions.h"
#include "values/value_stack.h"

namespace {

using tessera::Machine;

constexpr uint16_t kText = 0x4000;

class StringFastPaths : public ::testing::Test {
 protected:
  std::unique_ptr<Machine> m = std::make_unique<Machine>();

  // Evaluates `expr` with `room` bytes between the value stack and the
  // machine stack: its value as text, or "error N".
  std::string eval(const std::string& expr, int room = tessera::kStackSize) {
    std::memcpy(m->mem + kText, expr.data(), expr.size());
    m->mem[kText + expr.size()] = '\r';
    m->tp = kText;
    tessera::rescan(*m);
    m->vsp = tessera::kStackArea;
    m->msp = static_cast<uint16_t>(tessera::kStackArea + room);
    try {
      tessera::evaluate(*m);
      EXPECT_EQ(m->cc, tessera::kClsEnd) << expr << ": text left over";
      tessera::toString(*m);
    } catch (const tessera::MError& e) {
      return "error " + std::to_string(e.code);
    }
    uint16_t start = tessera::topStart(*m);
    std::string r(reinterpret_cast<const char*>(m->mem + start), tessera::topLen(*m));
    EXPECT_EQ(start, tessera::kStackArea) << expr << ": more than one value";
    return r;
  }
};

// Each pair: a form the direct readings take, and one of the same meaning
// that goes through the general evaluation.
const std::vector<std::pair<std::string, std::string>> kSameMeaning = {
    {R"($P("a,b,c",",",2))", R"($P("a,b,c",","_"",+2))"},
    {R"($P("a,b,c",",",2,3))", R"($P("a,b,c",","_"",+2,+3))"},
    {R"($P("a::b::c","::",3))", R"($P("a::b::c",":"_":",+3))"},
    {R"($P("a:b::c","::",2))", R"($P("a:b::c",":"_":",+2))"},
    {R"($P("aaaa","aa",2))", R"($P("aaaa","a"_"a",+2))"},
    {R"($P("abc","",1))", R"($P("abc",""_"",+1))"},
    {R"($P("","x",1))", R"($P("","x"_"",+1))"},
    {R"($P("abc","abcd",1))", R"($P("abc","abcd"_"",+1))"},
    {R"($P("a,b",",",0))", R"($P("a,b",","_"",+0))"},
    {R"($P("a,b",",",007))", R"($P("a,b",","_"",+7))"},
    {R"($P("a,b",",",2,1))", R"($P("a,b",","_"",+2,+1))"},
    {R"($P("x""y""z","""",2))", R"($P("x""y""z",""""_"",+2))"},
    {R"($E("abcdef",2,3))", R"($E("abcdef",+2,+3))"},
    {R"($E("abcdef",0,999999999))", R"($E("abcdef",+0,+999999999))"},
    {R"($E("abcdef",1234567890))", R"($E("abcdef",+1234567890))"},
    {R"($E("abcdef",2.5))", R"($E("abcdef",+2.5))"},
    {R"($E("abcdef",2E0))", R"($E("abcdef",+2E0))"},
    {R"($E("abcdef",2+1))", R"($E("abcdef",+3))"},
    {R"($F("abcabc","c"))", R"($F("abcabc","c"_""))"},
    {R"($F("abcabc","c",4))", R"($F("abcabc","c"_"",+4))"},
    {R"($F("abcabc","bca"))", R"($F("abcabc","bc"_"a"))"},
    {R"($F("abcabc","cab",3))", R"($F("abcabc","ca"_"b",+3))"},
    {R"($F("abc",""))", R"($F("abc",""_""))"},
    {R"($F("abc","",9))", R"($F("abc",""_"",+9))"},
    {R"($F("abc","c",256))", R"($F("abc","c"_"",+256))"},
    {R"($F("aab","ab"))", R"($F("aab","a"_"b"))"},
    {R"($L("a,b,,c",","))", R"($L("a,b,,c",","_""))"},
    {R"($L("a,b,,c",",,"))", R"($L("a,b,,c",",,"_""))"},
    {R"($L("aaa","aa"))", R"($L("aaa","aa"_""))"},
    {R"($L("abc",""))", R"($L("abc",""_""))"},
    {R"($A("abc",2))", R"($A("abc",+2))"},
    {R"($A("abc",4))", R"($A("abc",+4))"},
    {R"($C(65,66,300))", R"($C(+65,+66,+300))"},
    {R"($J("ab",5))", R"($J("ab",+5))"},
    {R"($J(2/3,1,3))", R"($J(2/3,+1,+3))"},
};

TEST_F(StringFastPaths, AgreeWithTheGeneralEvaluation) {
  for (const auto& [direct, general] : kSameMeaning) {
    std::string want = eval(general);
    EXPECT_EQ(eval(direct), want) << direct;
  }
}

// Long literals, each beside one of the same length that has a doubled
// quote and so takes the general evaluation: they use the same stack.
std::string literal(int xs, bool quote) {
  return "\"" + std::string(xs, 'x') + (quote ? "\"\"" : "") + "\"";
}
const std::vector<std::pair<std::string, std::string>> kSameStack = {
    {"$L(\"x\"," + literal(28, false) + ")", "$L(\"x\"," + literal(27, true) + ")"},
    {"$L(\"x\"," + literal(29, false) + ")", "$L(\"x\"," + literal(28, true) + ")"},
    {"$F(\"" + std::string(200, 'y') + std::string(28, 'x') + "\"," + literal(28, false) + ",2)",
     "$F(\"" + std::string(200, 'y') + std::string(28, 'x') + "\"," + literal(27, true) + ",2)"},
    {"$P(" + literal(100, false) + "," + literal(20, false) + ",3,4)",
     "$P(" + literal(100, false) + "," + literal(19, true) + ",+3,+4)"},
};

// Near a full stack the direct readings fail exactly where the general
// evaluation does, at the same room.
TEST_F(StringFastPaths, FullStackFailsAlike) {
  std::vector<std::pair<std::string, std::string>> pairs = kSameMeaning;
  pairs.insert(pairs.end(), kSameStack.begin(), kSameStack.end());
  for (const auto& [direct, general] : pairs) {
    for (int room = 0; room <= 300; ++room) {
      bool want = eval(general, room) == "error 1";
      ASSERT_EQ(eval(direct, room) == "error 1", want) << direct << " with room " << room;
    }
  }
  EXPECT_EQ(eval(kSameStack[0].first), "1");
  EXPECT_EQ(eval(kSameStack[2].first), "229");
}

TEST_F(StringFastPaths, ArgumentErrorsStayTheSame) {
  const std::pair<std::string, std::string> cases[] = {
      {"$E(\"abc\",2", "error 12"},
      {"$P(\"abc\",\"b\"", "error 12"},
      {"$P(\"abc\",\"b)", "error 18"},
      {"$L(\"abc\",\"\tb\")", "error 18"},
      {"$C(1,)", "error 20"},
      {"$R(0)", "error 20"},
      {"$J(1,1,-1)", "error 30"},
      {"$E(\"abc\",99999999999)", "error 2"},
  };
  for (const auto& [expr, want] : cases) EXPECT_EQ(eval(expr), want) << expr;
}

// One letter and "(" is read directly; every other form of name keeps the
// general lookup.
TEST_F(StringFastPaths, FunctionNames) {
  const std::pair<std::string, std::string> cases[] = {
      {R"($l("abc"))", "3"},           {R"($LENGTH("abc"))", "3"},
      {R"($Length("abc"))", "3"},      {R"($e("abc",2))", "b"},
      {R"($B("abc"))", "error 5"},     {R"($Y(1))", "error 5"},
      {R"($LEN("abc"))", "error 5"},   {R"($Z(1))", "error 5"},
      {R"($S(1:"a"))", "a"},           {R"($X)", "0"},
  };
  for (const auto& [expr, want] : cases) EXPECT_EQ(eval(expr), want) << expr;
}

// The search cores over strings up to 255 characters, against a plain scan.
TEST(StringSearch, FindDelimiterAgreesWithAPlainScan) {
  auto plain = [](const std::string& s, const std::string& d, int from) {
    for (int i = from; i + static_cast<int>(d.size()) <= static_cast<int>(s.size()); ++i)
      if (s.compare(i, d.size(), d) == 0) return i;
    return -1;
  };
  std::string big(255, 'a');
  big[254] = 'b';
  const std::string subjects[] = {"", "a", "ab", "abab", "aabaab", "x,y,,z", big};
  const std::string delims[] = {"a", "b", "ab", "ba", "aab", ",", ",,", "ab" + std::string(200, 'x'), big,
                                big.substr(100)};
  for (const std::string& s : subjects) {
    for (const std::string& d : delims) {
      for (int from = 0; from <= static_cast<int>(s.size()) + 1; ++from) {
        const auto* sp = reinterpret_cast<const uint8_t*>(s.data());
        const auto* dp = reinterpret_cast<const uint8_t*>(d.data());
        ASSERT_EQ(tessera::findDelimiter(sp, static_cast<int>(s.size()), dp, static_cast<int>(d.size()), from),
                  plain(s, d, from))
            << s.size() << " " << d << " " << from;
      }
    }
  }
}

}  // namespace
