// The packed form of a number result written four digits at a time (below
// 10^9) or two at a time, against the general packed-number writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "decimal/bcd.h"
#include "decimal/decimal_ops.h"
#include "decimal/integer_ops.h"
#include "decimal_fixture.h"

namespace tessera {
namespace {

// The bytes from the stack area to the stack top.
std::string stackBytes(const Machine& m) {
  return std::string(reinterpret_cast<const char*>(m.mem + kStackArea), m.vsp - kStackArea);
}

// Every count of packed bytes (1..5), with zero digits and nines in every
// place, both signs and zero.
TEST(IntegerResult, SameBytesAsTheGeneralWriter) {
  const int64_t values[] = {0,         1,         9,         10,        99,         100,       909,
                            1000,      9999,      10000,     10203,     99991,      100000,    908070,
                            999999,    1000000,   1234567,   9999999,   10000000,   20406080,  99999999,
                            100000000, 123456789, 900000009, 999999999};
  auto m = testing::newMachine();
  for (int64_t v : values) {
    for (int64_t s : {v, -v}) {
      SCOPED_TRACE(std::to_string(s));
      m->vsp = kStackArea;
      uint64_t mag = s < 0 ? 0 - static_cast<uint64_t>(s) : static_cast<uint64_t>(s);
      pushPacked(*m, Packed{bcd::fromBinary(mag), 0, static_cast<uint8_t>(s < 0)});
      std::string general = stackBytes(*m);
      std::memset(m->mem + kStackArea, 0xEE, 16);  // no byte left from the general writer
      m->vsp = kStackArea;
      pushIntegerResult(*m, s, false);
      EXPECT_EQ(stackBytes(*m), general);
      EXPECT_EQ(integerResultSize(s, false), m->vsp - kStackArea);
      EXPECT_EQ(testing::popAsText(*m), std::to_string(s));
    }
  }
}

// Results with fraction digits take the same writers: the bytes the numeric
// operator leaves against the general writer, for 1..7 packed bytes.
TEST(IntegerResult, FractionResultsAsTheGeneralWriter) {
  struct Case {
    const char* a;
    uint8_t op;
    const char* b;
    uint64_t digits;
    int frac;
    uint8_t sign;
  };
  const Case cases[] = {
      {".5", kClsStar, ".5", 25, 2, 0},
      {"1.5", kClsPlus, "2.25", 375, 2, 0},
      {"-4.5", kClsStar, "1.25", 5625, 3, 1},
      {"123.45678", kClsStar, "1", 12345678, 5, 0},
      {"12345678.9", kClsPlus, ".1", 123456790, 1, 0},
      {"-1.23456789", kClsMinus, "0", 123456789, 8, 1},
      {"123456789012", kClsStar, "1.5", 1851851840000, 1, 0},
  };
  auto m = testing::newMachine();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + std::to_string(c.op) + " " + c.b);
    m->vsp = kStackArea;
    pushPacked(*m, Packed{bcd::fromBinary(c.digits), c.frac, c.sign});
    std::string general = stackBytes(*m);
    std::memset(m->mem + kStackArea, 0xEE, 32);
    m->vsp = kStackArea;
    testing::pushNumber(*m, c.a);
    pushByte(*m, c.op);
    testing::pushNumber(*m, c.b);
    applyNumericOperator(*m);
    EXPECT_EQ(stackBytes(*m), general);
  }
}

}  // namespace
}  // namespace tessera
