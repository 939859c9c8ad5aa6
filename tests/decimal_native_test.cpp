// The numeric operators computed with native integers against the packed
// digit path they stand in for.  The same operands go through both
// (applyNumericOperator, which takes the native engine wherever it can, and
// applyNumericOp, the packed path alone); the stack below its top, the top
// itself and the error raised must agree byte for byte, also when the stack
// has too little room for the result.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decimal/arith.h"
#include "decimal/bcd.h"
#include "decimal/integer_ops.h"
#include "decimal/numeric_text.h"
#include "decimal_fixture.h"

namespace tessera {
namespace {

using testing::newMachine;
using u128 = unsigned __int128;

// An operand: a binary integer, or a decimal number mant / 10^frac.
struct Operand {
  bool binary = false;
  int32_t value = 0;
  u128 mant = 0;  // below 10^28
  int frac = 0;
  bool negative = false;
};

Operand binaryOperand(int32_t v) {
  Operand o;
  o.binary = true;
  o.value = v;
  return o;
}

Operand decimalOperand(u128 mant, int frac, bool negative) {
  Operand o;
  o.mant = mant;
  o.frac = frac;
  o.negative = negative;
  return o;
}

void pushOperand(Machine& m, const Operand& o) {
  if (o.binary) {
    pushBinary(m, o.value);
    return;
  }
  Decimal d;
  bcd::store(bcd::fromBinary(o.mant), d.mant);
  d.fracDigits = static_cast<uint8_t>(o.frac);
  d.sign = o.negative ? 1 : 0;
  decFixHeader(d);
  pushDecimal(m, d);
}

std::string describe(const Operand& o) {
  if (o.binary) return "B" + std::to_string(o.value);
  std::string digits;
  for (u128 v = o.mant; v; v /= 10) digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
  if (digits.empty()) digits = "0";
  return (o.negative ? "-" : "") + digits + "e-" + std::to_string(o.frac);
}

// What one engine left: the error (-1 for none), the stack top and the
// bytes below it from the first operand on.
struct Outcome {
  int error;
  uint16_t vsp;
  std::vector<uint8_t> bytes;
  bool operator==(const Outcome&) const = default;
};

// Pushes a, the operator code and b, with `room` bytes of stack above them
// (-1: the whole stack area), and applies `op`.
template <class Op>
Outcome run(Machine& m, const Operand& a, uint8_t code, const Operand& b, int room, Op op) {
  m.vsp = kStackArea;
  m.msp = kStackEnd;
  std::memset(m.mem + kStackArea, 0xA5, 64);
  pushOperand(m, a);
  pushByte(m, code);
  pushOperand(m, b);
  if (room >= 0) m.msp = static_cast<uint16_t>(m.vsp + room);
  Outcome out{testing::errorOf([&] { op(m); }), m.vsp, {}};
  out.bytes.assign(m.mem + kStackArea, m.mem + out.vsp);
  return out;
}

// Operands the native engine takes: binary integers, and decimals of at most
// 18 digits and 18 fraction digits.
bool nativeTakes(const Operand& o) { return o.binary || (bcd::digitCount(o.mant) <= 18 && o.frac <= 18); }

// Compares the engines on one case; false (with a failure) when they differ.
bool sameInBoth(Machine& m, const Operand& a, uint8_t code, const Operand& b, int room) {
  Outcome native = run(m, a, code, b, room, [](Machine& x) { applyNumericOperator(x); });
  Outcome packed = run(m, a, code, b, room, [](Machine& x) { applyNumericOp(x); });
  bool takes = nativeTakes(a) && nativeTakes(b);
  Outcome probe = run(m, a, code, b, -1, [&](Machine& x) {
    if (applyIntegerOp(x) != takes) throw MError{99};
  });
  if (native == packed && probe.error != 99) return true;
  ADD_FAILURE() << describe(a) << " code " << int(code) << " " << describe(b) << " room " << room
                << ": native error " << native.error << " top " << native.vsp << ", packed error "
                << packed.error << " top " << packed.vsp
                << (probe.error == 99 ? (takes ? ", not taken natively" : ", taken natively") : "");
  return false;
}

const uint8_t kCodes[] = {kClsPlus,  kClsMinus, kClsStar, kClsSlash,          kClsHash,          kClsBackslash,
                          kClsAmp,   kClsBang,  kClsLess, kClsGreater,        kClsLess + kNegated, kClsGreater + kNegated,
                          kClsAmp + kNegated, kClsBang + kNegated};

u128 pow10(int k) { return bcd::pow10(k); }

// Operands where the results round, carry into a new digit, lose fraction
// digits in alignment, divide into long fractions and truncate.
std::vector<Operand> edgeOperands() {
  std::vector<Operand> v;
  for (int32_t b : {0, 1, 3, 7, 32767, 32768, 99999, 999999999, 2147483647, -2147483647 - 1}) v.push_back(binaryOperand(b));
  struct D {
    u128 mant;
    int frac;
  } ds[] = {
      {0, 0},
      {0, 3},                      // zero with a scale
      {5, 1},                      // .5
      {15, 1},                     // 1.5
      {75, 1},                     // 7.5
      {1, 9},                      // .000000001
      {1, 18},                     // the smallest the native engine takes
      {3333333330, 10},            // 1/3 as the division leaves it
      {9999999995, 1},             // rounds to a new digit
      {999999999, 9},              // .999999999
      {9999999999, 10},            // rounds up to 1
      {1234567891234, 4},          // 123456789.1234
      {pow10(18) - 1, 18},         // .999... (18 nines)
      {pow10(18) - 1, 1},          // 17 integer digits and a fraction
      {pow10(18) - 1, 0},          // 18 nines, no fraction
      {pow10(17), 17},             // 1 with 17 zeros
      {1000, 3},                   // 1.000, not normalised
      {327670, 1},                 // 32767.0: not small for the integer engine
      {123456789, 0},
      {pow10(10), 0},
      {pow10(19) + 7, 2},          // 20 digits: the packed path alone
      {pow10(27) + 1, 20},         // 28 digits and a large scale
      {5, 19},                     // a scale beyond the native engine
      {142857142857ull, 12},
  };
  for (const D& d : ds) {
    v.push_back(decimalOperand(d.mant, d.frac, false));
    if (d.mant) v.push_back(decimalOperand(d.mant, d.frac, true));
  }
  return v;
}

TEST(DecimalNative, EdgeOperandsAgreeWithThePackedPath) {
  auto m = newMachine();
  std::vector<Operand> ops = edgeOperands();
  for (const Operand& a : ops)
    for (const Operand& b : ops)
      for (uint8_t code : kCodes) ASSERT_TRUE(sameInBoth(*m, a, code, b, -1));
}

// The error 1 point: every room from none to enough for the largest result.
TEST(DecimalNative, TooLittleStackRoomFailsAlike) {
  auto m = newMachine();
  std::vector<Operand> ops = edgeOperands();
  for (size_t i = 0; i < ops.size(); i += 3)
    for (size_t j = 1; j < ops.size(); j += 4)
      for (uint8_t code : kCodes)
        for (int room = 0; room <= 8; ++room) ASSERT_TRUE(sameInBoth(*m, ops[i], code, ops[j], room));
}

class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}
  int below(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }

  // n random digits, the first non-zero (0 for n = 0); sometimes ending in
  // zeros, and sometimes all nines, to reach the rounding carries.
  u128 digits(int n) {
    if (n == 0) return 0;
    if (below(8) == 0) return pow10(n) - 1;
    u128 v = 1 + below(9);
    for (int i = 1; i < n; ++i) v = v * 10 + below(10);
    if (below(4) == 0) {
      int z = below(n);
      v = v / pow10(z) * pow10(z);
    }
    return v;
  }

  Operand operand() {
    int kind = below(10);
    if (kind == 0) {
      static const int32_t kEnds[] = {0, 1, -1, 32767, -32768, 32768, 999999999, -999999999};
      return binaryOperand(kEnds[below(8)]);
    }
    if (kind == 1) return binaryOperand(static_cast<int32_t>(rng_()));
    int n = kind == 9 ? 19 + below(10) : below(19);  // mostly inside the native limits
    int frac = below(6) == 0 ? below(24) : below(n + 1 > 12 ? 12 : n + 1);
    return decimalOperand(digits(n), frac, below(2) == 1);
  }

 private:
  std::mt19937_64 rng_;
};

TEST(DecimalNative, RandomOperandsAgreeWithThePackedPath) {
  auto m = newMachine();
  Generator g(15);
  int failures = 0;
  for (int i = 0; i < 300000 && failures < 10; ++i) {
    Operand a = g.operand(), b = g.operand();
    uint8_t code = kCodes[g.below(sizeof kCodes)];
    int room = g.below(10) == 0 ? g.below(20) : -1;
    if (!sameInBoth(*m, a, code, b, room)) ++failures;
  }
}

// --- $JUSTIFY's fixed fraction digits -----------------------------------------

// Pushes x with `room` bytes of stack above it (-1: the whole stack area)
// and applies `format`.
template <class F>
Outcome formatted(Machine& m, const Operand& x, int room, F format) {
  m.vsp = kStackArea;
  m.msp = kStackEnd;
  std::memset(m.mem + kStackArea, 0xA5, 300);
  pushOperand(m, x);
  if (room >= 0) m.msp = static_cast<uint16_t>(m.vsp + room);
  Outcome out{testing::errorOf([&] { format(m); }), m.vsp, {}};
  out.bytes.assign(m.mem + kStackArea, m.mem + out.vsp);
  return out;
}

bool sameFormatted(Machine& m, const Operand& x, int n, int room) {
  Outcome native = formatted(m, x, room, [n](Machine& y) { formatFixed(y, n); });
  Outcome packed = formatted(m, x, room, [n](Machine& y) { formatFixedPacked(y, n); });
  if (native == packed) return true;
  ADD_FAILURE() << describe(x) << " to " << n << " fraction digits, room " << room << ": native error "
                << native.error << " top " << native.vsp << ", packed error " << packed.error << " top "
                << packed.vsp;
  return false;
}

// Rounding at and below the 9th digit, carries into a new digit, values
// below 1, negative values that round to zero, and long fraction padding.
TEST(DecimalNative, FixedFractionsAgreeWithThePackedPath) {
  auto m = newMachine();
  std::vector<Operand> ops = edgeOperands();
  for (u128 mant : {u128{4}, u128{5}, u128{995}, u128{99999999995ull}, u128{1234567891}, u128{5000000000ull}})
    for (int frac : {0, 1, 2, 3, 9, 10, 11, 12})
      for (bool negative : {false, true}) ops.push_back(decimalOperand(mant, frac, negative));
  for (const Operand& x : ops)
    for (int n : {0, 1, 2, 3, 8, 9, 10, 12, 17, 18, 19, 30, 240, 255}) ASSERT_TRUE(sameFormatted(*m, x, n, -1));
  for (const Operand& x : ops)
    for (int room = 0; room <= 16; ++room) ASSERT_TRUE(sameFormatted(*m, x, 12, room));
  Generator g(33);
  for (int i = 0; i < 100000; ++i) {
    Operand x = g.operand();
    int n = g.below(8) == 0 ? g.below(256) : g.below(20);
    ASSERT_TRUE(sameFormatted(*m, x, n, g.below(10) == 0 ? g.below(30) : -1));
  }
}

// --- a decimal number's text ----------------------------------------------------

bool sameText(Machine& m, const Operand& x, int room) {
  Outcome native = formatted(m, x, room, [](Machine& y) {
    if (!pushDecimalTextNative(y)) throw MError{99};
  });
  Outcome packed = formatted(m, x, room, [](Machine& y) {
    Decimal d;
    popDecimal(y, d);
    pushDecimalText(y, d);
  });
  if (native == packed || (native.error == 99 && !nativeTakes(x))) return true;
  ADD_FAILURE() << describe(x) << " as text, room " << room << ": native error " << native.error << " top "
                << native.vsp << ", packed error " << packed.error << " top " << packed.vsp;
  return false;
}

// Rounding at the 14th digit (a carry into a new digit included), trailing
// zeros of the fraction, values below 1 with zeros after the point, and
// negative values.
TEST(DecimalNative, DecimalTextAgreesWithThePackedPath) {
  auto m = newMachine();
  std::vector<Operand> ops;
  for (const Operand& o : edgeOperands())
    if (!o.binary) ops.push_back(o);
  for (u128 mant : {u128{999999999999995ull}, u128{999999999999994ull}, u128{123456789012345678ull},
                    u128{100000000000000000ull}, u128{1}, u128{10}, u128{120}})
    for (int frac : {0, 1, 2, 5, 14, 15, 17, 18})
      for (bool negative : {false, true}) ops.push_back(decimalOperand(mant, frac, negative));
  for (const Operand& x : ops)
    for (int room = -1; room <= 24; ++room) ASSERT_TRUE(sameText(*m, x, room));
  Generator g(66);
  for (int i = 0; i < 100000; ++i) {
    Operand x = g.operand();
    if (x.binary) continue;
    ASSERT_TRUE(sameText(*m, x, g.below(10) == 0 ? g.below(30) : -1));
  }
}

// --- numeric text to a decimal number ------------------------------------------

// Pushes `text` as numeric text (type 1) with `room` bytes of stack above
// it and applies `convert`.
template <class F>
Outcome converted(Machine& m, const std::string& text, int room, F convert) {
  m.vsp = kStackArea;
  m.msp = kStackEnd;
  std::memset(m.mem + kStackArea, 0xA5, 300);
  size_t point = text.find('.');
  pushBytes(m, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint16_t>(text.size()));
  pushByte(m, static_cast<uint8_t>(point == std::string::npos ? 0 : text.size() - point - 1));
  pushLenType(m, static_cast<uint8_t>(text.size()), kTypeNumText);
  if (room >= 0) m.msp = static_cast<uint16_t>(m.vsp + room);
  Outcome out{testing::errorOf([&] { convert(m); }), m.vsp, {}};
  out.bytes.assign(m.mem + kStackArea, m.mem + out.vsp);
  return out;
}

bool sameConverted(Machine& m, const std::string& text, int room) {
  Outcome native = converted(m, text, room, [](Machine& y) { pushTextAsDecimal(y); });
  Outcome packed = converted(m, text, room, [](Machine& y) {
    Decimal d;
    textToDecimal(y, d);
    pushDecimal(y, d);
  });
  if (native == packed) return true;
  ADD_FAILURE() << "\"" << text << "\" room " << room << ": native error " << native.error << " top "
                << native.vsp << ", packed error " << packed.error << " top " << packed.vsp;
  return false;
}

// Canonical texts around the 18 digits the native reader takes and the 27
// the digit string takes, and text only damaged data holds (other
// characters, a second point, a sign inside).
TEST(DecimalNative, TextToDecimalAgreesWithThePackedPath) {
  auto m = newMachine();
  const std::vector<std::string> texts = {
      "0", "-", "", ".", "-0", "7", "-7", ".5", "-.5", "1000000000", "-1234567890",
      "123456789012345678", "1234567890123456789", ".123456789012345678", "12345678901234567.8",
      "1234567890123456.78", "-999999999999999999", "999999999999999999999999999",
      "9999999999999999999999999999", "-123456789012345678901234567", "1.2.3", "12:4", "1-2", "--5",
      "1e5", " 12", "00000000000000000001", "0000000000000000000001", "12345678901234567890."};
  for (const std::string& t : texts)
    for (int room = -1; room <= 14; ++room) ASSERT_TRUE(sameConverted(*m, t, room));
  Generator g(44);
  for (int i = 0; i < 100000; ++i) {
    std::string t = g.below(3) == 0 ? "-" : "";
    int n = g.below(8) == 0 ? g.below(30) : 1 + g.below(19);
    int point = g.below(3) == 0 ? -1 : g.below(n + 1);
    for (int k = 0; k < n; ++k) {
      if (k == point) t += '.';
      t += static_cast<char>('0' + g.below(10));
    }
    if (!t.empty() && g.below(50) == 0) t[static_cast<size_t>(g.below(static_cast<int>(t.size())))] = ':';
    ASSERT_TRUE(sameConverted(*m, t, g.below(10) == 0 ? g.below(20) : -1));
  }
}

// --- strings to numbers --------------------------------------------------------

// Pushes `text` as a string with `room` bytes of stack above it and applies
// `convert`.
template <class F>
Outcome fromString(Machine& m, const std::string& text, int room, F convert) {
  m.vsp = kStackArea;
  m.msp = kStackEnd;
  std::memset(m.mem + kStackArea, 0xA5, 300);
  testing::pushText(m, text);
  if (room >= 0) m.msp = static_cast<uint16_t>(m.vsp + room);
  Outcome out{testing::errorOf([&] { convert(m); }), m.vsp, {}};
  out.bytes.assign(m.mem + kStackArea, m.mem + out.vsp);
  return out;
}

bool sameFromString(Machine& m, const std::string& text, int room) {
  Outcome native = fromString(m, text, room, [](Machine& y) { toNumber(y); });
  Outcome general = fromString(m, text, room, [](Machine& y) {
    interpretAsNumber(y);
    toNumber(y);
  });
  if (native == general) return true;
  ADD_FAILURE() << "\"" << text << "\" room " << room << ": native error " << native.error << " top "
                << native.vsp << ", general error " << general.error << " top " << general.vsp;
  return false;
}

// Signs, leading and trailing zeros, the 9-character line between binary
// integers and decimals, 18 and 19 digits, exponents, and text after the
// number; every room from none up.
TEST(DecimalNative, StringsToNumbersAgreeWithTheTwoSteps) {
  auto m = newMachine();
  const std::vector<std::string> texts = {
      "", "abc", "-", "+", "--5", "-+-5", "-0", "-0.0", "-.0001", "0.020", "007", "1200", "1200.0500",
      "123456789", "-12345678", "-123456789", "1234567890", ".5abc", "5.", ".", ".E1", "5E", "1E3", "1E-3",
      "12abc", "1.2.3", "  1", "000000000000000000000000001", "123456789012345678", "1234567890123456789",
      ".000000000000000001", ".0000000000000000001", "99999999999999999.9", "1000000000000000000",
      "100000000000000000.00", "-999999999999999999", ".0000000000000000000000000001", "2147483648"};
  for (const std::string& t : texts)
    for (int room = -1; room <= 24; ++room) ASSERT_TRUE(sameFromString(*m, t, room));
  Generator g(55);
  const char kChars[] = "0000000123456789...--+Ex";
  for (int i = 0; i < 200000; ++i) {
    std::string t;
    int n = g.below(8) == 0 ? g.below(40) : g.below(14);
    for (int k = 0; k < n; ++k) t += kChars[g.below(sizeof kChars - 1)];
    ASSERT_TRUE(sameFromString(*m, t, g.below(6) == 0 ? g.below(30) : -1));
  }
}

}  // namespace
}  // namespace tessera
