// The numeric operators: the exact integer engine, the decimal engine with
// its 9-digit results, comparisons, and the exact decimal operations.
#include <string>

#include "decimal/arith.h"
#include "decimal_fixture.h"

namespace tessera {
namespace {

using testing::decimalOf;
using testing::errorOf;
using testing::newMachine;
using testing::popAsText;
using testing::pushNumber;
using testing::setText;
using testing::textOf;

// Left-to-right evaluation of literals, unary "-", parentheses and the
// numeric operators (with "'" for the negated ones), as the evaluator
// drives applyNumericOp.
class Arith {
 public:
  explicit Arith(Machine& m) : m_(m) {}

  // Leaves the result on the value stack, so the caller can inspect its type and position before
  // popping it.
  void run(const std::string& expr) {
    setText(m_, expr);
    expression();
  }

 private:
  // Adds the operator's position in the string to kClsPlus, so the string must list the operators
  // in the order of consecutive class codes: "*" at index 2 gives kClsPlus + 2. Zero means no
  // operator, which is how expression() stops at ")" or at the end of the text.
  static uint8_t opCode(uint8_t c) {
    const char* ops = "+-*/#\\&!<>";
    for (int i = 0; ops[i]; ++i)
      if (ops[i] == c) return static_cast<uint8_t>(kClsPlus + i);
    return 0;
  }

  // There is no precedence: each operator is applied as soon as its right operand is read. In
  // "1+2*3" the stack holds 3 before "*" is seen, so the result is 9.
  void expression() {
    operand();
    for (;;) {
      bool negated = cur(m_) == '\'';
      if (negated) advance(m_);
      uint8_t op = opCode(cur(m_));
      if (!op) return;
      advance(m_);
      // The operator byte has to lie between the two operands, because applyNumericOp finds left
      // value, code and right value in that order on the stack.
      pushByte(m_, static_cast<uint8_t>(op + (negated ? kNegated : 0)));
      operand();
      applyNumericOp(m_);
    }
  }

  void operand() {
    bool minus = false;
    // Pairs of minus signs cancel, and the sign belongs to this operand alone: "-1<0" compares -1
    // with 0. In "2.25-(-1.5)" the first "-" was already taken by expression() as an operator.
    while (cur(m_) == '-') {
      minus = !minus;
      advance(m_);
    }
    if (cur(m_) == '(') {
      advance(m_);
      // The inner result ends up above the outer left operand and operator byte, just where a
      // literal would have been pushed.
      expression();
      advance(m_);  // ")"
    } else {
      parseNumericLiteral(m_);
      // ASSERT_EQ returns from the enclosing function on failure, which requires operand() to
      // return void.
      ASSERT_EQ(m_.match, 1);
      toNumber(m_);
    }
    if (minus) negate();
  }

  // Expects a number on top of the stack: whatever is not binary is popped as a decimal, so
  // operand() calls toNumber first.
  void negate() {
    if (topType(m_) == kTypeBinary) {
      pushBinary(m_, -popBinary(m_));
      return;
    }
    Decimal d;
    popDecimal(m_, d);
    // Zero keeps its sign, so that negating it makes no negative zero.
    if (!decIsZero(d)) d.sign ^= 1;
    pushDecimal(m_, d);
  }

  Machine& m_;
};

struct Case {
  const char* expr;
  const char* result;
  uint8_t type;  // of the result before conversion to text
};

// Each case gets a fresh machine, which lets the check against kStackArea prove that nothing is
// left below the result. Type and position are checked before popAsText, which removes the value.
void expectResults(const Case* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    auto m = newMachine();
    Arith(*m).run(c.expr);
    EXPECT_EQ(topType(*m), c.type) << c.expr;
    EXPECT_EQ(topStart(*m), kStackArea) << c.expr;  // operands and operator consumed
    EXPECT_EQ(popAsText(*m), c.result) << c.expr;
  }
}

// A fresh machine for each expression keeps operands abandoned by an error out of the next case.
int errorFor(const char* expr) {
  auto m = newMachine();
  return errorOf([&] { Arith(*m).run(expr); });
}

// "\" truncates toward zero while "#" follows the sign of the divisor, so the two do not
// recombine: -7\2 is -3 but -7#2 is 1. Results may exceed the 16-bit range and stay binary, as
// 32767*32767 does.
TEST(NumericOp, IntegerEngineIsExact) {
  const Case cases[] = {
      {"1+2*3", "9", kTypeBinary},         {"32767*32767", "1073676289", kTypeBinary},
      {"32767*2", "65534", kTypeBinary},   {"-32768*32767", "-1073709056", kTypeBinary},
      {"-32768\\-1", "32768", kTypeBinary}, {"-32768#-1", "0", kTypeBinary},
      {"-7\\2", "-3", kTypeBinary},        {"7\\-2", "-3", kTypeBinary},
      {"-7#2", "1", kTypeBinary},          {"7#-2", "-1", kTypeBinary},
      {"-7#-2", "-1", kTypeBinary},        {"7#2", "1", kTypeBinary},
      {"6#3", "0", kTypeBinary},           {"-6#3", "0", kTypeBinary},
      {"5-7", "-2", kTypeBinary},          {"0.0+7", "7", kTypeBinary},
      {"3&4", "1", kTypeBinary},           {"3&0", "0", kTypeBinary},
      {"0!0", "0", kTypeBinary},           {"0!9", "1", kTypeBinary},
      {"-1<0", "1", kTypeBinary},          {"2>3", "0", kTypeBinary},
      {"1'<2", "0", kTypeBinary},          {"2'>1", "0", kTypeBinary},
      {"1'&0", "1", kTypeBinary},          {"1'!0", "0", kTypeBinary},
  };
  expectResults(cases, std::size(cases));
}

// The last two rows differ only in leftover scale. 8191.75*4 becomes 32767 without fraction digits
// and qualifies for the exact engine, giving 1073676289; 16383.5*2 stays 32767.0, so the decimal
// engine rounds the product to 1073676290.
TEST(NumericOp, WhichEngine) {
  const Case cases[] = {
      {"40000*2", "80000", kTypeDecimal},          // 40000 is not small
      {"65535*65535", "4294836230", kTypeDecimal}, // rounded to 9 digits
      {"99999*99999", "9999800000", kTypeDecimal},
      {"2147483647+1", "2147483650", kTypeDecimal},
      {"4/2", "2", kTypeDecimal},                  // "/" is always decimal
      {"1.5+1.5", "3", kTypeDecimal},
      {"32767+1", "32768", kTypeBinary},           // small operands, exact result
      {"(40000-39999)*5", "5", kTypeBinary},       // a small decimal integer qualifies
      {"(1.5-1.5)+1", "1", kTypeDecimal},          // a zero with a scale does not
      {"16383.5*2*32767", "1073676290", kTypeDecimal},
      {"8191.75*4*32767", "1073676289", kTypeBinary},
  };
  expectResults(cases, std::size(cases));
}

// Reads fracDigits directly because the text form hides a kept zero. 8191.75*4 is 32767.00 and
// loses both zeros, while 16383.5*2 is 32767.0 and keeps its single one.
TEST(NumericOp, TrailingZeroFractionDigitsGoInPairs) {
  struct Layout {
    const char* expr;
    int frac;
  } cases[] = {{"16383.5*2", 1}, {"8191.75*4", 0}, {"1/3", 10}, {"1.25*4", 0}, {"1.5-1.5", 1},
               {"2.50*2", 1}};
  for (const auto& c : cases) {
    auto m = newMachine();
    Arith(*m).run(c.expr);
    Decimal d;
    popDecimal(*m, d);
    EXPECT_EQ(d.fracDigits, c.frac) << c.expr;
  }
}

// Rounding happens after every operator, not once at the end: 1/3 becomes .333333333 first, so
// multiplying by 3 gives .999999999. Halves round away from zero, as 1.000000005 and its negative
// show.
TEST(NumericOp, DecimalResultsHaveNineDigits) {
  const Case cases[] = {
      {"1/3", ".333333333", kTypeDecimal},
      {"2/3", ".666666667", kTypeDecimal},
      {"1/7", ".142857143", kTypeDecimal},
      {"10/4", "2.5", kTypeDecimal},
      {"1/3*3", ".999999999", kTypeDecimal},
      {"12345678901234567890+1", "12345678900000000000", kTypeDecimal},
      {"1.5*1.5", "2.25", kTypeDecimal},
      {"1/300", ".00333333333", kTypeDecimal},
      {"100+.12345678901234567890123456", "100", kTypeDecimal},
      {"600000000000000000000000000*16", "9600000000000000000000000000", kTypeDecimal},
      {"9E26*10/7", "1285714290000000000000000000", kTypeDecimal},
      {"10000000000000*100000000000000", "1000000000000000000000000000", kTypeDecimal},
      {"1E-26/2", ".000000000000000000000000005", kTypeDecimal},
      {"-7.5\\2", "-3", kTypeDecimal},
      {"-7.5#2", ".5", kTypeDecimal},
      {"7.5#-2", "-.5", kTypeDecimal},
      {"5.5#.0000001", "0", kTypeDecimal},
      {"-1.5-2.25", "-3.75", kTypeDecimal},
      {"1.5-2.25", "-.75", kTypeDecimal},
      {"-1.5+2.25", ".75", kTypeDecimal},
      {"2.25-(-1.5)", "3.75", kTypeDecimal},
      {"-2/4", "-.5", kTypeDecimal},
      {"-2.5*-2", "5", kTypeDecimal},
      {"0*-2.5", "0", kTypeDecimal},
      {"123456.7\\1", "123456", kTypeDecimal},
      {"1/.0003", "3333.33333", kTypeDecimal},
      {"1.000000005+0", "1.00000001", kTypeDecimal},
      {"-1.000000005+0", "-1.00000001", kTypeDecimal},
  };
  expectResults(cases, std::size(cases));
}

// The result is a-b*floor(a/b). For -7#2.5 the quotient -2.8 goes down to -3, and -7+7.5 leaves
// .5; for 7#-2.5 the same quotient gives 7-7.5, or -.5.
TEST(NumericOp, ModuloTakesTheSignOfTheRightOperand) {
  const Case cases[] = {
      {"-7#2.5", ".5", kTypeDecimal},
      {"7#-2.5", "-.5", kTypeDecimal},
      {"-7.5#-2", "-1.5", kTypeDecimal},
      {"7.5#2.5", "0", kTypeDecimal},
      {"100000#7", "5", kTypeDecimal},
      {"-100000#7", "2", kTypeDecimal},
      // The integer quotient is exact even beyond 12 digits.
      {"-10000000000000#3", "2", kTypeDecimal},
      {"-10000000000.01#1", ".99", kTypeDecimal},
  };
  expectResults(cases, std::size(cases));
}

// Truth values come back binary even when the operands are decimal. Zeros compare equal whatever
// signs or scales they were computed from.
TEST(NumericOp, ComparisonsOnDecimals) {
  const Case cases[] = {
      {"-1.5<-1.5", "0", kTypeBinary},  {"-1.5>-1.5", "0", kTypeBinary},
      {"-2.5<-1.5", "1", kTypeBinary},  {"-1.5>-2.5", "1", kTypeBinary},
      {"(-1.5+1.5)<(1.5-1.5)", "0", kTypeBinary},
      {"2'<1.5", "1", kTypeBinary},     {"1.5'>2", "1", kTypeBinary},
      {".1<.10001", "1", kTypeBinary},  {"40000>39999.5", "1", kTypeBinary},
      {"1.5&0", "0", kTypeBinary},      {"1.5!0", "1", kTypeBinary},
      {"1.5'&0", "1", kTypeBinary},     {"(1.5-1.5)!0", "0", kTypeBinary},
      {"-.5<0", "1", kTypeBinary},      {"0<-.5", "0", kTypeBinary},
  };
  expectResults(cases, std::size(cases));
}

// A result may have 28 integer digits but not 29: 6E26*16 passes in DecimalResultsHaveNineDigits,
// 6E26*32 does not. 99999999950000000000000000*100 still has 28 digits, and only rounding to nine
// digits carries it up to 1E28.
TEST(NumericOp, Overflows) {
  for (const char* expr : {"600000000000000000000000000*32", "100000000000000*100000000000000",
                           "123/1E-26", "9E26*10+(9E26*10)", "99999999950000000000000000*100",
                           "-9E26*10-(9E26*10)"}) {
    EXPECT_EQ(errorFor(expr), kErrOverflow) << expr;
  }
}

// Covers the integer and decimal paths, a zero dividend, and a zero divisor that still carries a
// scale (1.5-1.5).
TEST(NumericOp, DivisionByZero) {
  for (const char* expr : {"7\\0", "7#0", "7/0", "7.5\\0", "7.5#0", "7.5/0", "0/0", "40000\\0",
                           "1/(1.5-1.5)"}) {
    EXPECT_EQ(errorFor(expr), kErrDivZero) << expr;
  }
}

// The stack is built by hand because Arith cannot produce these codes or operands without
// converting them. Negation is refused for arithmetic operators, and a text operand is an error
// since applyNumericOp does no conversion itself.
TEST(NumericOp, UnknownOperatorCodeIsError32) {
  for (uint8_t code : {uint8_t{4}, uint8_t{15}, uint8_t{kClsPlus + kNegated}, uint8_t{kClsSlash + kNegated}}) {
    auto m = newMachine();
    pushBinary(*m, 1);
    pushByte(*m, code);
    pushBinary(*m, 2);
    EXPECT_EQ(errorOf([&] { applyNumericOp(*m); }), kErrType) << int(code);
  }
  auto m = newMachine();
  pushBinary(*m, 1);
  pushByte(*m, kClsPlus);
  testing::pushText(*m, "2");  // not a number
  EXPECT_EQ(errorOf([&] { applyNumericOp(*m); }), kErrType);
}

// The product would need 200+200 = 400 fraction digits.
TEST(NumericOp, ScaleBeyond255IsError2) {
  auto m = newMachine();
  Decimal tiny;
  tiny.fracDigits = 200;
  tiny.mant[13] = 1;
  pushDecimal(*m, tiny);
  pushByte(*m, kClsStar);
  pushDecimal(*m, tiny);
  EXPECT_EQ(errorOf([&] { applyNumericOp(*m); }), kErrOverflow);
}

// The quotient is already rounded to nine digits, so the extra places are filled with zeros and
// not with further sixes.
TEST(NumericOp, FixedFormatOfAQuotient) {
  auto m = newMachine();
  Arith(*m).run("2/3");
  formatFixed(*m, 12);
  EXPECT_EQ(popAsText(*m), "0.666666667000");
}

// --- the exact operations ------------------------------------------------------

TEST(DecimalOps, ExactSumsProductsAndTwelveDigitQuotients) {
  // These functions are called directly on Decimal values, without the stack and without the
  // nine-digit rounding that applyNumericOp brings.
  auto m = newMachine();
  struct Case {
    const char* a;
    char op;
    const char* b;
    const char* result;
  } cases[] = {
      {"12345678901234567890", '+', "1", "12345678901234567891"},
      {"1", '/', "3", ".333333333333"},
      {"2", '/', "3", ".666666666666"},  // truncated, not rounded
      {"1.2345678", '*', "1.2345678", "1.52415765279684"},
      {"100", '-', ".5", "99.5"},
      {"-100", '-', "-.5", "-99.5"},
      {".5", '-', ".5", "0"},
      {"1000000", '/', "7", "142857.142857"},
  };
  for (const auto& c : cases) {
    Decimal a = decimalOf(*m, c.a), b = decimalOf(*m, c.b), r;
    switch (c.op) {
      case '+': decAdd(*m, a, b, r); break;
      case '-': decSub(*m, a, b, r); break;
      case '*': decMul(*m, a, b, r); break;
      default: decDiv(*m, a, b, r); break;
    }
    // Comparing by value lets a result pass whatever number of fraction digits it carries.
    EXPECT_EQ(decCompare(r, decimalOf(*m, c.result)), 0) << c.a << c.op << c.b;
  }
  Decimal a = decimalOf(*m, "1.23456789012345"), r;
  EXPECT_EQ(errorOf([&] { decMul(*m, a, a, r); }), kErrOverflow);  // 30 exact digits
  // A default-constructed Decimal is zero, which makes it a valid zero divisor here.
  Decimal zero;
  EXPECT_EQ(errorOf([&] { decDiv(*m, a, zero, r); }), kErrDivZero);
}

TEST(DecimalOps, CompareByValue) {
  auto m = newMachine();
  struct Case {
    const char* a;
    const char* b;
    int c;
  } cases[] = {{"1", "1.0", 0},   {"1.5", "1.25", 1}, {"-1.5", "-1.25", -1}, {"0", "-0", 0},
               {".001", "0", 1},  {"-.001", "0", -1}, {"100", "99.999", 1},  {"12", "120", -1}};
  for (const auto& c : cases)
    EXPECT_EQ(decCompare(decimalOf(*m, c.a), decimalOf(*m, c.b)), c.c) << c.a << " " << c.b;
  // Built by hand to get 1E-60, and below 1E-61: values whose scale differs widely from that of
  // zero, or by one digit from each other, must still be ordered correctly.
  Decimal tiny;
  tiny.fracDigits = 60;
  tiny.mant[13] = 1;
  EXPECT_EQ(decCompare(tiny, Decimal{}), 1);
  Decimal tinier = tiny;
  tinier.fracDigits = 61;
  EXPECT_EQ(decCompare(tinier, tiny), -1);
}

}  // namespace
}  // namespace tessera
