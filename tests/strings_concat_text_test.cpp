// A binary integer turned into text (written in place, two digits at a
// time) and concatenation (done in place): the digits of every size and
// sign, the stack checks at the edge of the machine stack, and the length
// limit of a string.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "base/char_class.h"
#include "base/errors.h"
#include "base/partition.h"
#include "decimal/conversions.h"
#include "values/eval.h"
#include "values/value_stack.h"

namespace {

using tessera::Machine;

constexpr uint16_t kText = 0x4000;

class IntegerText : public ::testing::Test {
 protected:
  std::unique_ptr<Machine> m = std::make_unique<Machine>();

  // The binary integer v pushed at the stack area's start with `room` bytes
  // up to the machine stack, then turned into text.
  std::string text(int32_t v, int room = 64) {
    m->vsp = tessera::kStackArea;
    m->msp = static_cast<uint16_t>(tessera::kStackArea + room);
    tessera::pushBinary(*m, v);
    tessera::toString(*m);
    EXPECT_EQ(tessera::topType(*m), tessera::kTypeIntText) << v;
    uint8_t len = tessera::topLen(*m);
    EXPECT_EQ(m->vsp, tessera::kStackArea + len + 2) << v;
    return std::string(reinterpret_cast<const char*>(m->mem + tessera::kStackArea), len);
  }
};

TEST_F(IntegerText, EveryDigitCountAndSign) {
  const int32_t values[] = {0,         1,          9,          10,         11,        99,
                            100,       101,        999,        1000,       4321,      9999,
                            10000,     32767,      32768,      65535,      99999,     100000,
                            999999,    1000000,    9999999,    10000000,   99999999,  100000000,
                            999999999, 1000000000, 1234567890, INT_MAX,    -1,        -9,
                            -10,       -99,        -100,       -32768,     -999999,   -1000000000,
                            INT_MIN + 1, INT_MIN};
  for (int32_t v : values) EXPECT_EQ(text(v), std::to_string(v));
}

// The checks are those of popping the integer and pushing its characters,
// then its length and type: when the characters do not fit nothing is
// written; when only the length and type do not, the characters are.
TEST_F(IntegerText, StackChecksAtTheMachineStack) {
  struct Case {
    int32_t v;
    int room;  // bytes from the integer's first byte to the machine stack
  } cases[] = {
      {INT_MIN, 13}, {INT_MIN, 12}, {INT_MIN, 11}, {INT_MIN, 10}, {7, 5},
      {12345, 6},    {12345, 7},    {-5, 5},       {-5, 4 + 1},  {1000000000, 11},
  };
  for (const Case& c : cases) {
    m->vsp = tessera::kStackArea;
    m->msp = static_cast<uint16_t>(tessera::kStackArea + 64);
    std::memset(m->mem + tessera::kStackArea, 0xEE, 32);
    tessera::pushBinary(*m, c.v);
    m->msp = static_cast<uint16_t>(tessera::kStackArea + c.room);
    uint8_t before[32];
    std::memcpy(before, m->mem + tessera::kStackArea, sizeof before);
    std::string digits = std::to_string(c.v);
    int need = static_cast<int>(digits.size());
    int room = c.room;
    int code = 0;
    try {
      tessera::toString(*m);
    } catch (const tessera::MError& e) {
      code = e.code;
    }
    if (need + 2 <= room) {
      EXPECT_EQ(code, 0) << c.v << " in " << room;
      continue;
    }
    EXPECT_EQ(code, tessera::kErrStack) << c.v << " in " << room;
    if (need > room) {
      EXPECT_EQ(m->vsp, tessera::kStackArea) << c.v << " in " << room;
      EXPECT_EQ(std::memcmp(before, m->mem + tessera::kStackArea, sizeof before), 0) << c.v << " in " << room;
    } else {
      EXPECT_EQ(m->vsp, tessera::kStackArea + need + 2) << c.v << " in " << room;
      EXPECT_EQ(std::memcmp(m->mem + tessera::kStackArea, digits.data(), digits.size()), 0) << c.v;
      EXPECT_EQ(m->mem[tessera::kStackArea + need], need) << c.v;
      EXPECT_EQ(m->mem[tessera::kStackArea + need + 1], tessera::kTypeIntText) << c.v;
    }
  }
}

class Concatenation : public ::testing::Test {
 protected:
  std::unique_ptr<Machine> m = std::make_unique<Machine>();

  // Evaluates `expr`: its value as text, or "error N".
  std::string eval(const std::string& expr) {
    std::memcpy(m->mem + kText, expr.data(), expr.size());
    m->mem[kText + expr.size()] = '\r';
    m->tp = kText;
    tessera::rescan(*m);
    m->vsp = tessera::kStackArea;
    m->msp = static_cast<uint16_t>(tessera::kStackArea + tessera::kStackSize);
    try {
      tessera::evalString(*m);
    } catch (const tessera::MError& e) {
      return "error " + std::to_string(e.code);
    }
    uint16_t start = tessera::topStart(*m);
    EXPECT_EQ(start, tessera::kStackArea) << expr << ": more than one value";
    EXPECT_EQ(m->vsp, start + tessera::topLen(*m) + 2) << expr;
    return std::string(reinterpret_cast<const char*>(m->mem + start), tessera::topLen(*m));
  }
};

TEST_F(Concatenation, TextsNumbersAndTheLengthLimit) {
  struct Case {
    std::string expr, value;
  } cases[] = {
      {R"("S X=X+"_17_"#99991")", "S X=X+17#99991"},
      {R"(""_"")", ""},
      {R"("a"_"")", "a"},
      {R"(""_"b")", "b"},
      {R"(-12_3)", "-123"},
      {R"(2147483647_"|"_-2147483648)", "2147483647|-2147483648"},
      {R"(1.50_"x")", "1.5x"},
      {R"("abcdefghijklmnopq"_"rstuvwxyz0123456789")", "abcdefghijklmnopqrstuvwxyz0123456789"},
      {R"($J("",200)_$J("",55))", std::string(255, ' ')},
      {R"($J("",200)_$J("",56))", "error 11"},
      {R"($J("",255)_"")", std::string(255, ' ')},
      {R"($J("",255)_"x")", "error 11"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.value) << c.expr;
}

}  // namespace
