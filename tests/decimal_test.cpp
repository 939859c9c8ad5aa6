// Numeric literals, the numeric reading of strings, canonical text, the
// decimal form, rounding, fixed-fraction formatting and the conversions.
#include <random>
#include <string>

#include "decimal_fixture.h"

namespace tessera {
namespace {

using testing::decimalOf;
using testing::errorOf;
using testing::newMachine;
using testing::popAsText;
using testing::pushNumber;
using testing::pushText;
using testing::setText;
using testing::textOf;
using testing::topText;

// A head, n copies of c and a tail (built by appending).
std::string run(const char* head, size_t n, char c, const char* tail = "") {
  std::string s(head);
  s.append(n, c);
  s.append(tail);
  return s;
}

// --- numeric literals --------------------------------------------------------

struct LiteralCase {
  std::string text;
  std::string canonical;
  // Count of digits after the point in the canonical text, so "1.5E1" has 0 (it becomes 15) and
  // "1E-3" has 3.
  int frac;
  std::string rest;  // the text left after the literal
};

// Each case runs on a fresh machine and checks the pushed value as well as the text left unread.
// The reader takes the longest valid literal and stops: "4E2E1" gives 400 and leaves "E1", and a
// lower-case "e" is no exponent sign, so "2e3" gives 2 and leaves "e3".
TEST(NumericLiteral, CanonicalTextWithoutArithmetic) {
  const LiteralCase cases[] = {
      {"0", "0", 0, ""},          {"0.0", "0", 0, ""},          {"00", "0", 0, ""},
      {".0", "0", 0, ""},         {"007", "7", 0, ""},          {"0.50", ".5", 1, ""},
      {"3.10", "3.1", 1, ""},     {"1E3", "1000", 0, ""},       {"1.5E1", "15", 0, ""},
      {"1.E2", "100", 0, ""},     {"1E-3", ".001", 3, ""},      {".05E2", "5", 0, ""},
      {"123E-5", ".00123", 5, ""}, {"100E-2", "1", 0, ""},      {"1E+2", "100", 0, ""},
      {"1E099", run("1", 99, '0'), 0, ""},            {"0E5", "0", 0, ""},
      {"0E-5", "0", 0, ""},       {"12.34E1", "123.4", 1, ""},  {"1.2E-1", ".12", 2, ""},
      {"1020.0300", "1020.03", 2, ""},                          {"5.x", "5", 0, "x"},
      {"1.5.3", "1.5", 1, ".3"},  {"2e3", "2", 0, "e3"},        {"12+3", "12", 0, "+3"},
      {"7 ", "7", 0, " "},        {"4E2E1", "400", 0, "E1"},    {"000.000100", ".0001", 4, ""},
  };
  for (const auto& c : cases) {
    auto m = newMachine();
    setText(*m, c.text);
    parseNumericLiteral(*m);
    ASSERT_EQ(m->match, 1) << c.text;
    ASSERT_EQ(topType(*m), kTypeNumText) << c.text;
    EXPECT_EQ(topText(*m), c.canonical) << c.text;
    // A numeric text lies on the stack as its characters, then the fraction count, the length and
    // the type. The count is therefore the third byte below the top.
    EXPECT_EQ(m->mem[m->vsp - 3], c.frac) << c.text;
    // The value must start at the bottom of the stack area, so leading zeros that were read and
    // dropped leave no bytes beneath it.
    EXPECT_EQ(topStart(*m), kStackArea) << c.text;
    std::string rest;
    // The unread text is collected up to the carriage return, which is what ends this loop.
    for (uint16_t p = m->tp; m->mem[p] != '\r'; ++p) rest += static_cast<char>(m->mem[p]);
    EXPECT_EQ(rest, c.rest) << c.text;
    EXPECT_EQ(m->cc, kCharClass[m->mem[m->tp]]) << c.text;
  }
}

TEST(NumericLiteral, LargestExponentGivesOneAndNinetyNineZeros) {
  auto m = newMachine();
  setText(*m, "1E99");
  parseNumericLiteral(*m);
  EXPECT_EQ(topText(*m), run("1", 99, '0'));
}

// Two different faults give error 26: an exponent with no digit after the "E" or its sign, and one
// whose value is above 99. Leading zeros do not count towards that value, so "1E0100" is 100 and
// fails, while "1E099" is accepted as 99.
TEST(NumericLiteral, MalformedExponentsAreError26) {
  for (const char* text : {"1E", "1E+", "1E-x", "1E100", "1E0100", "5.E", ".5E-"}) {
    auto m = newMachine();
    setText(*m, text);
    EXPECT_EQ(errorOf([&] { parseNumericLiteral(*m); }), kErrNumber) << text;
  }
}

TEST(NumericLiteral, CanonicalTextOver255CharactersIsError11) {
  auto m = newMachine();
  // The exponent adds 98 zeros to 157 digits, which makes 255. One more digit below makes 256 and
  // crosses the limit.
  setText(*m, std::string(157, '1') + "E98");  // exactly 255 characters
  parseNumericLiteral(*m);
  EXPECT_EQ(topLen(*m), 255);
  m = newMachine();
  setText(*m, std::string(158, '1') + "E98");
  EXPECT_EQ(errorOf([&] { parseNumericLiteral(*m); }), kErrTooLong);
  m = newMachine();
  setText(*m, run(".", 255, '0', "1"));  // "." and 256 digits
  EXPECT_EQ(errorOf([&] { parseNumericLiteral(*m); }), kErrTooLong);
  m = newMachine();
  setText(*m, run("5.", 300, '0'));  // trailing zeros cost nothing
  parseNumericLiteral(*m);
  EXPECT_EQ(topText(*m), "5");
}

TEST(NumericLiteral, NoDigitIsNoMatch) {
  auto m = newMachine();
  setText(*m, ". ");
  parseNumericLiteral(*m);
  EXPECT_EQ(m->match, 0);
  EXPECT_EQ(m->vsp, kStackArea);
  EXPECT_EQ(m->tp, testing::kTextAt + 1);  // the "." has been passed
}

// Skipping must still move over the whole literal so that the caller finds the character after it,
// but it pushes nothing. Only faults in the form of the literal are raised.
TEST(NumericLiteral, SkipModeOnlyParses) {
  auto m = newMachine();
  m->skip = 1;
  setText(*m, "1E100,");
  parseNumericLiteral(*m);  // a value error: not raised while skipping
  EXPECT_EQ(m->match, 1);
  EXPECT_EQ(m->vsp, kStackArea);
  EXPECT_EQ(cur(*m), ',');
  // Outside skip mode the 256th significant digit would raise error 11. Here no digit is stored,
  // so the length does not matter.
  setText(*m, std::string(300, '9') + ",");
  parseNumericLiteral(*m);
  EXPECT_EQ(m->vsp, kStackArea);
  EXPECT_EQ(cur(*m), ',');
  setText(*m, "1E,");  // a syntax error: raised
  EXPECT_EQ(errorOf([&] { parseNumericLiteral(*m); }), kErrNumber);
}

TEST(NumericLiteral, NoRoomOnTheStackIsError1) {
  auto m = newMachine();
  // Five bytes are left between the bottom of the stack and its limit, so the sixth digit of
  // "123456" is the one that finds no room.
  m->msp = static_cast<uint16_t>(kStackArea + 5);
  setText(*m, "123456");
  EXPECT_EQ(errorOf([&] { parseNumericLiteral(*m); }), kErrStack);
}

// What the rules give for a literal (digits, "." and digits, an optional
// exponent) with `room` bytes of stack: the error, or the canonical text and
// its fraction count.  The significant digits S are written to the stack
// while they are read, one at a time (error 11 at the 256th, error 1 at the
// first beyond the room); the exponent is checked after them; then the
// text, its fraction count, length and type need room.
std::string literalModel(const std::string& intDigits, const std::string& fracDigits, const std::string& exponent,
                         long room) {
  std::string d = intDigits + fracDigits;
  // The position of the decimal point, counted in digits from the start of d and then from the
  // start of sig. For "0.050" d is "0050" and point is 1; dropping two leading zeros makes it -1,
  // which gives ".05" with 2 fraction digits.
  long point = static_cast<long>(intDigits.size());
  size_t first = d.find_first_not_of('0');
  std::string sig;
  if (first != std::string::npos) {
    sig = d.substr(first, d.find_last_not_of('0') - first + 1);
    point -= static_cast<long>(first);
  }
  long n = static_cast<long>(sig.size());
  // The number of significant digits that can be written before one fails. With room for 255 or
  // more, the length limit is met first and the error is 11; with less room it is error 1.
  long failAt = room < 255 ? room : 255;
  if (failAt < n) return room < 255 ? "E1" : "E11";
  if (!exponent.empty()) {
    // Index of the first exponent digit: 1 for "E5", 2 for "E+5". An index at or past the end
    // means that there are no digits, as in "E" or "E-".
    size_t k = 1 + (exponent.size() > 1 && (exponent[1] == '+' || exponent[1] == '-'));
    if (k >= exponent.size()) return "E26";
    // The generator below writes exponents of at most three digits, so four characters cover the
    // whole number.
    long e = std::stol(exponent.substr(k, 4));
    if (e > 99) return "E26";
    // A zero has no digits to shift, so its exponent changes nothing. It has been range-checked by
    // now, which makes 0E100 an error as well.
    if (n > 0) point += exponent[1] == '-' ? -e : e;
  }
  // Zero is stored as one digit and needs three more bytes for the fraction count, length and
  // type, hence four.
  if (n == 0) return room < 4 ? "E1" : "0/0";
  std::string text;
  long frac = 0;
  // The three shapes of the text: a whole number padded with zeros, a point inside the digits, or
  // a point ahead of them with zeros between. For 12.34E1, n is 4 and point is 3, so the text is
  // "123.4" with one fraction digit.
  if (point >= n) {
    text = sig + std::string(static_cast<size_t>(point - n), '0');
  } else if (point > 0) {
    text = sig.substr(0, static_cast<size_t>(point)) + "." + sig.substr(static_cast<size_t>(point));
    frac = n - point;
  } else {
    text = "." + std::string(static_cast<size_t>(-point), '0') + sig;
    frac = n - point;
  }
  // The length limit comes before the room check, so a text that breaks both gives error 11.
  if (text.size() > 255) return "E11";
  if (static_cast<long>(text.size()) + 3 > room) return "E1";
  return text + "/" + std::to_string(frac);
}

// Runs of zeros and digits around the point, exponents, the 255-character
// and the stack-room limits: the literal reader against the rules.
TEST(NumericLiteral, RandomLiteralsAgreeWithTheRules) {
  // The seed is fixed, so a failing literal comes up again in the next run.
  std::mt19937_64 rng(21);
  auto below = [&](int k) { return static_cast<int>(rng() % static_cast<uint64_t>(k)); };
  auto digits = [&](int k) {
    std::string s;
    while (static_cast<int>(s.size()) < k) {
      // Digits come in runs rather than singly, because long stretches of zeros are what exercise
      // the trimming at both ends and the limits. The last run may overshoot and is cut at the
      // return.
      int runLen = 1 + below(below(4) == 0 ? 40 : 6);
      char c = below(3) == 0 ? static_cast<char>('1' + below(9)) : '0';
      s.append(static_cast<size_t>(runLen), below(2) ? c : static_cast<char>('0' + below(10)));
    }
    return s.substr(0, static_cast<size_t>(k));
  };
  auto m = newMachine();
  for (int i = 0; i < 40000; ++i) {
    // One part in ten may be up to 299 digits long, enough to pass the 255-character limit.
    int big = below(10) == 0 ? 300 : 24;
    std::string in = digits(below(big)), fr, ex;
    bool point = below(2) == 1;
    if (point) fr = digits(below(big));
    // A literal without a digit is no match and pushes nothing, which the model does not describe,
    // so at least one digit is supplied.
    if (in.empty() && fr.empty()) in = "0";
    if (below(4) == 0) {
      ex = "E";
      int sign = below(3);
      if (sign) ex += sign == 1 ? "+" : "-";
      // Most exponents are below 12. One in six is drawn from 0 to 199, so that values on both
      // sides of 99 occur.
      ex += std::to_string(below(6) == 0 ? below(200) : below(12));
      if (below(20) == 0) ex.resize(ex.size() - 1);  // perhaps no digits left
    }
    // A third of the rounds get 0 to 319 bytes of stack, a range that spans the 255-digit limit.
    // The others get the whole stack area.
    long room = below(3) == 0 ? below(320) : kStackEnd - kStackArea;
    std::string text = in + (point ? "." : "") + fr + ex;
    // One machine serves the whole loop, so each round sets the stack, its limit and the skip flag
    // again, whatever the previous round left after an error.
    m->vsp = kStackArea;
    m->msp = static_cast<uint16_t>(kStackArea + room);
    m->skip = 0;
    setText(*m, text + ",");
    std::string got;
    int e = errorOf([&] { parseNumericLiteral(*m); });
    // errorOf returns a negative number when nothing was raised, so zero and above is an error
    // code, written here in the form the model uses.
    if (e >= 0) {
      got = "E" + std::to_string(e);
    } else {
      got = topText(*m) + "/" + std::to_string(m->mem[m->vsp - 3]);
      EXPECT_EQ(cur(*m), ',') << text;
    }
    ASSERT_EQ(got, literalModel(in, fr, ex, room)) << text << " room " << room;
  }
}

// --- numeric interpretation of strings ---------------------------------------

TEST(NumericInterpretation, LeadingNumberOfAString) {
  // The numeric reading of a string is more lenient than a literal: an unfinished exponent is
  // ignored, so "5E+" is 5 and not error 26. Leading signs combine, which makes "--5" equal 5 and
  // "+-3.50" equal -3.5. A leading space ends the reading at once and gives 0.
  const std::pair<std::string, std::string> cases[] = {
      {"  1", "0"},      {"abc", "0"},    {"", "0"},          {"-", "0"},       {"+", "0"},
      {".E1", "0"},      {"5E", "5"},     {"5Ex", "5"},       {"5E+", "5"},     {"12abc", "12"},
      {"1.2.3", "1.2"},  {"1E3E4", "1000"}, {"-0", "0"},      {"-0.0", "0"},    {"--5", "5"},
      {"-+-5", "5"},     {"-.5", "-.5"},  {"1E-3", ".001"},   {".5abc", ".5"},  {"-0.0001", "-.0001"},
      {"+-3.50", "-3.5"}, {"007x", "7"},  {"-1E2", "-100"},   {"3 4", "3"},     {"1e3", "1"},
  };
  for (const auto& [text, canonical] : cases) {
    auto m = newMachine();
    pushText(*m, text);
    interpretAsNumber(*m);
    ASSERT_EQ(topType(*m), kTypeNumText) << text;
    EXPECT_EQ(topText(*m), canonical) << text;
    EXPECT_EQ(topStart(*m), kStackArea) << text;
  }
}

// Leniency stops at a complete exponent that is too large: it is an error here just as in a
// literal.
TEST(NumericInterpretation, ExponentAbove99IsError26) {
  auto m = newMachine();
  pushText(*m, "1E100");
  EXPECT_EQ(errorOf([&] { interpretAsNumber(*m); }), kErrNumber);
}

TEST(NumericInterpretation, NeverReadsPastTheString) {
  // The length byte after the characters would read as a digit.
  auto m = newMachine();
  std::string ones(52, '1');
  pushText(*m, ones + "E");  // 53 characters: the length byte is "5"
  interpretAsNumber(*m);
  EXPECT_EQ(topText(*m), ones);
  m = newMachine();
  // 48 is the character code of "0", so reading one byte too far would add a zero to the 48
  // sevens.
  std::string digits(48, '7');  // the length byte is "0"
  pushText(*m, digits);
  interpretAsNumber(*m);
  EXPECT_EQ(topText(*m), digits);
  m = newMachine();
  // 47 is the code of "/", the character just before "0", so this case catches a digit test whose
  // lower bound is off by one.
  pushText(*m, std::string(45, '1') + "2.");  // 47 characters: length byte "/"
  interpretAsNumber(*m);
  EXPECT_EQ(topText(*m), std::string(45, '1') + "2");
}

TEST(NumericInterpretation, GrowingTextNeedsStackRoom) {
  auto m = newMachine();
  pushText(*m, "1E99");
  // Four characters would grow to a hundred, far more than the 20 spare bytes.
  m->msp = static_cast<uint16_t>(m->vsp + 20);
  EXPECT_EQ(errorOf([&] { interpretAsNumber(*m); }), kErrStack);
}

// --- text and the decimal form -------------------------------------------------

TEST(DecimalText, TextToDecimalLimits) {
  auto m = newMachine();
  std::string d27(27, '9');
  Decimal d = decimalOf(*m, d27);
  EXPECT_EQ(d.intDigits, 27);
  EXPECT_EQ(textOf(*m, d), run("1", 27, '0'));  // 14 digits, carried
  // 27 digits is the most an integer may have. The fraction limit is lower, as the 27 fraction
  // digits at the end of this test also overflow.
  EXPECT_EQ(errorOf([&] { decimalOf(*m, std::string(28, '1')); }), kErrOverflow);
  m->vsp = kStackArea;
  d = decimalOf(*m, run("-", 27, '1'));
  EXPECT_EQ(d.sign, 1);
  EXPECT_EQ(decSignificant(d), 27);
  EXPECT_EQ(errorOf([&] { decimalOf(*m, run(".", 27, '1')); }), kErrOverflow);
}

TEST(DecimalText, TextToDecimalFields) {
  auto m = newMachine();
  Decimal d = decimalOf(*m, "-12.5");
  EXPECT_EQ(d.intDigits, 2);
  EXPECT_EQ(d.fracDigits, 1);
  EXPECT_EQ(d.sign, 1);
  // The mantissa is packed two digits to a byte and aligned to the right: 125 is 01 in byte 12 and
  // 25 in byte 13. The point is known only from fracDigits.
  EXPECT_EQ(d.mant[13], 0x25);
  EXPECT_EQ(d.mant[12], 0x01);
  d = decimalOf(*m, ".0025");
  EXPECT_EQ(d.intDigits, 0);
  EXPECT_EQ(d.fracDigits, 4);
  d = decimalOf(*m, "0");
  EXPECT_EQ(d.intDigits, 0);
  EXPECT_TRUE(decIsZero(d));
  EXPECT_EQ(m->vsp, kStackArea);
}

// Converting to text rounds to 14 significant digits and fills integer places with zeros: in
// 12345678901234567890 the 15th digit is 5, so the 14th goes from 4 to 5 and six zeros follow. A
// carry may lengthen the number, as the row of nines shows.
TEST(DecimalText, FourteenSignificantDigits) {
  auto m = newMachine();
  const std::pair<std::string, std::string> cases[] = {
      {"12345678901234567890", "12345678901235000000"},
      {"-999999999999999.5", "-1000000000000000"},
      {"1.23456789012345678", "1.2345678901235"},
      {"-.00000000000000000000000001", "-.00000000000000000000000001"},
      {"123.45", "123.45"},
      {"-7", "-7"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(textOf(*m, decimalOf(*m, in)), out) << in;
}

TEST(DecimalText, ScaleBeyondTheMantissa) {
  auto m = newMachine();
  Decimal d;
  // The scale may exceed the 28 digits the mantissa holds. Nine digits at scale 30 need 21 zeros
  // after the point.
  d.fracDigits = 30;
  d.mant[9] = 0x03;
  d.mant[10] = 0x33;
  d.mant[11] = 0x33;
  d.mant[12] = 0x33;
  d.mant[13] = 0x33;  // 333333333
  std::string expect = run(".", 21, '0', "333333333");
  pushDecimalText(*m, d);
  EXPECT_EQ(m->mem[m->vsp - 3], 30);  // its fraction-digit count
  EXPECT_EQ(popAsText(*m), expect);
  d.sign = 1;
  EXPECT_EQ(textOf(*m, d), run("-", 0, ' ', expect.c_str()));
  d.fracDigits = 255;
  EXPECT_EQ(errorOf([&] { pushDecimalText(*m, d); }), kErrTooLong);  // no 256-character text
}

TEST(DecimalText, ZeroHasNoSign) {
  auto m = newMachine();
  Decimal z;
  // A zero mantissa makes both the sign and the scale irrelevant, so the text is neither "-0" nor
  // "0.000".
  z.sign = 1;
  z.fracDigits = 3;
  EXPECT_EQ(textOf(*m, z), "0");
}

// --- rounding ------------------------------------------------------------------

TEST(DecimalRound, HalfUpOnTheMagnitude) {
  // The second field counts significant digits, so zeros after the point are not counted:
  // .000123456789 to 3 digits is .000123. Halves go away from zero for both signs.
  auto m = newMachine();
  struct Case {
    const char* in;
    int n;
    const char* out;
  } cases[] = {{"9.995", 3, "10"},       {"-9.995", 3, "-10"},    {"1.2345", 4, "1.235"},
               {"1.2344", 4, "1.234"},   {"-2.5", 1, "-3"},       {"123456789512", 9, "123456790000"},
               {".000123456789", 3, ".000123"}, {"5", 9, "5"},   {"0", 3, "0"}};
  for (const auto& c : cases) {
    Decimal d = decimalOf(*m, c.in);
    decRound(*m, d, c.n);
    EXPECT_EQ(textOf(*m, d), c.out) << c.in;
  }
  Decimal d = decimalOf(*m, "9.995");
  decRound(*m, d, 3);
  EXPECT_EQ(d.intDigits, 2);  // the carry made a new leading digit
  // Rounding keeps the scale: the value is held as 10.000, and the zeros go only when the text
  // "10" is made.
  EXPECT_EQ(d.fracDigits, 3);
}

TEST(DecimalRound, CarryOutOfTwentyEightDigitsIsError2) {
  auto m = newMachine();
  Decimal d;
  // With 28 nines, rounding up carries into a 29th digit, for which the mantissa has no place.
  std::memset(d.mant, 0x99, sizeof d.mant);
  EXPECT_EQ(errorOf([&] { decRound(*m, d, 9); }), kErrOverflow);
}

TEST(DecimalForm, FromInteger) {
  auto m = newMachine();
  // The smallest 32-bit value is written as a difference because 2147483648 does not fit an int,
  // so its negation would not be an int constant.
  for (int32_t v : {0, 7, -7, 32768, -2147483647 - 1, 2147483647}) {
    Decimal d;
    decFromInt(d, v);
    EXPECT_EQ(d.fracDigits, 0);
    EXPECT_EQ(textOf(*m, d), std::to_string(v));
  }
}

// --- fixed-fraction formatting ---------------------------------------------------

TEST(FixedFormat, ExactlyNFractionDigits) {
  // The value is first cut to nine digits and then padded to n places. Zeros right after the point
  // count among the nine when there is no integer part, so .0001234567891234 becomes .000123457
  // plus three zeros. A result of zero loses its sign, and 2.675 gives 2.68 because the arithmetic
  // is decimal.
  struct Case {
    const char* value;
    int n;
    const char* out;
  } cases[] = {
      {"3.14159", 2, "3.14"},
      {".5", 2, "0.50"},
      {"-.5", 2, "-0.50"},
      {"-.004", 2, "0.00"},
      {"-.005", 2, "-0.01"},
      {"2.5", 0, "3"},
      {"-2.5", 0, "-3"},
      {"1234567.891", 3, "1234567.890"},
      {"12345678901", 2, "12345678900.00"},
      {".0001234567891234", 12, "0.000123457000"},
      {"0", 2, "0.00"},
      {"99999999.995", 2, "100000000.00"},
      {"2.675", 2, "2.68"},
      {"5", 0, "5"},
      {"-.5", 1, "-0.5"},
      {".123456789012", 12, "0.123456789000"},
      {"7", 3, "7.000"},
      {"-32768", 1, "-32768.0"},
      {".995", 2, "1.00"},
  };
  for (const auto& c : cases) {
    auto m = newMachine();
    pushNumber(*m, c.value);
    formatFixed(*m, c.n);
    EXPECT_EQ(topType(*m), kTypeString) << c.value;
    EXPECT_EQ(topText(*m), c.out) << c.value << " " << c.n;
    EXPECT_EQ(topStart(*m), kStackArea);
  }
}

TEST(FixedFormat, TextIsAStringNotCanonicalNumberText) {
  auto m = newMachine();
  pushNumber(*m, ".5");
  formatFixed(*m, 2);  // "0.50"
  EXPECT_TRUE(toTruth(*m));
  pushNumber(*m, "12.5");
  formatFixed(*m, 3);  // "12.500"
  toNumber(*m);
  EXPECT_EQ(popAsText(*m), "12.5");
}

TEST(FixedFormat, TextOver255CharactersIsError11) {
  auto m = newMachine();
  pushNumber(*m, "-1.5");
  // The sign, the digit and the point take three characters, so 252 places fill the 255 exactly
  // and 253 go over.
  formatFixed(*m, 252);  // "-1." and 252 digits
  EXPECT_EQ(topLen(*m), 255);
  m->vsp = kStackArea;
  pushNumber(*m, "-1.5");
  EXPECT_EQ(errorOf([&] { formatFixed(*m, 253); }), kErrTooLong);
}

// --- value conversions -------------------------------------------------------------

TEST(Conversions, ToNumberKeepsShortIntegersBinary) {
  // What decides is the length of the canonical text, sign included: up to nine characters become
  // a binary integer. "-12345678" has nine and is binary, while "-123456789" has ten and becomes a
  // decimal.
  struct Case {
    const char* text;
    uint8_t type;
    const char* back;
  } cases[] = {{"123456789", kTypeBinary, "123456789"},   {"-12345678", kTypeBinary, "-12345678"},
               {"-123456789", kTypeDecimal, "-123456789"}, {"1234567890", kTypeDecimal, "1234567890"},
               {"12.5", kTypeDecimal, "12.5"},             {"abc", kTypeBinary, "0"},
               {"-0", kTypeBinary, "0"},                   {".5x", kTypeDecimal, ".5"}};
  for (const auto& c : cases) {
    auto m = newMachine();
    pushNumber(*m, c.text);
    EXPECT_EQ(topType(*m), c.type) << c.text;
    EXPECT_EQ(popAsText(*m), c.back) << c.text;
  }
}

TEST(Conversions, ToNumberOfEachType) {
  auto m = newMachine();
  pushIntText(*m, -42);
  toNumber(*m);
  EXPECT_EQ(topType(*m), kTypeBinary);
  EXPECT_EQ(popBinary(*m), -42);
  pushBinary(*m, 9);
  toNumber(*m);
  EXPECT_EQ(popBinary(*m), 9);
  Decimal d = decimalOf(*m, "1.25");
  pushDecimal(*m, d);
  toNumber(*m);
  EXPECT_EQ(topType(*m), kTypeDecimal);
  EXPECT_EQ(popAsText(*m), "1.25");
  // A byte value has no numeric reading, so the conversion raises a type error instead of
  // guessing.
  pushByte(*m, 7);
  EXPECT_EQ(errorOf([&] { toNumber(*m); }), kErrType);
}

// The fraction is dropped before the range is checked, which is why -2147483648.5 is accepted
// while 2147483648 overflows. An error of -1 in a case means that none is expected.
TEST(Conversions, ToIntegerTruncates) {
  struct Case {
    const char* text;
    int32_t v;
    int error;
  } cases[] = {{"-12.9", -12, -1},      {".9", 0, -1},         {"-.9", 0, -1},
               {"2147483647", 2147483647, -1},               {"2147483648", 0, kErrOverflow},
               {"-2147483648", -2147483647 - 1, -1},         {"-2147483648.5", -2147483647 - 1, -1},
               {"12abc", 12, -1},       {"1E3", 1000, -1},     {"1E20", 0, kErrOverflow}};
  for (const auto& c : cases) {
    auto m = newMachine();
    pushText(*m, c.text);
    int32_t v = 0;
    EXPECT_EQ(errorOf([&] { v = popInteger(*m); }), c.error) << c.text;
    if (c.error < 0) {
      EXPECT_EQ(v, c.v) << c.text;
    }
  }
}

TEST(Conversions, ToIntegerOfDecimalsGoesThroughFourteenDigits) {
  auto m = newMachine();
  pushDecimal(*m, decimalOf(*m, "-12.9"));
  EXPECT_EQ(popInteger(*m), -12);
  pushDecimal(*m, decimalOf(*m, "1.99999999999999999"));  // its text is "2"
  EXPECT_EQ(popInteger(*m), 2);
  Decimal tiny;
  // As text this value would take 256 characters, which pushDecimalText refuses, yet its integer
  // part must still come out as 0 without an error.
  tiny.fracDigits = 255;
  tiny.mant[13] = 1;
  pushDecimal(*m, tiny);
  EXPECT_EQ(popInteger(*m), 0);
  pushDecimal(*m, decimalOf(*m, "2147483648"));
  EXPECT_EQ(errorOf([&] { popInteger(*m); }), kErrOverflow);
}

// A string is judged by its leading number, so " 1" and "abc" are false and "-0.0001" is true.
TEST(Conversions, TruthValue) {
  struct Case {
    const char* text;
    bool t;
  } cases[] = {{"-0", false}, {"-0.0001", true}, {"0", false}, {"abc", false}, {" 1", false},
               {".001", true}, {"-5", true},     {"0.0", false}, {"00.10", true}};
  for (const auto& c : cases) {
    auto m = newMachine();
    pushText(*m, c.text);
    // Starts from a value that is neither result, so a call that failed to set it would be
    // noticed.
    m->argForm = 7;
    EXPECT_EQ(toTruth(*m), c.t) << c.text;
    EXPECT_EQ(m->argForm, c.t ? 1 : 0) << c.text;
    EXPECT_EQ(m->vsp, kStackArea) << c.text;
  }
  auto m = newMachine();
  pushBinary(*m, 0);
  EXPECT_FALSE(toTruth(*m));
  pushBinary(*m, -3);
  EXPECT_TRUE(toTruth(*m));
  Decimal zero;
  zero.fracDigits = 1;  // a zero with a scale, as 1.5-1.5 leaves it
  pushDecimal(*m, zero);
  EXPECT_FALSE(toTruth(*m));
  pushDecimal(*m, decimalOf(*m, ".001"));
  EXPECT_TRUE(toTruth(*m));
  pushIntText(*m, 0);
  EXPECT_FALSE(toTruth(*m));
  EXPECT_EQ(m->vsp, kStackArea);
}

TEST(Conversions, ToString) {
  auto m = newMachine();
  setText(*m, "12.50");
  parseNumericLiteral(*m);
  toString(*m);
  EXPECT_EQ(topType(*m), kTypeString);
  EXPECT_EQ(topText(*m), "12.5");
  EXPECT_EQ(topStart(*m), kStackArea);
  dropValue(*m);
  pushBinary(*m, -5);
  toString(*m);
  // A binary integer becomes integer text and not a string, while integer text, further down, does
  // become a string. Code that needs the string type must not assume that one call yields it for
  // each input.
  EXPECT_EQ(topType(*m), kTypeIntText);
  EXPECT_EQ(topText(*m), "-5");
  dropValue(*m);
  pushDecimal(*m, decimalOf(*m, "12345678901234567890"));
  toString(*m);
  EXPECT_EQ(topType(*m), kTypeString);
  EXPECT_EQ(topText(*m), "12345678901235000000");
  dropValue(*m);
  pushIntText(*m, 8);
  toString(*m);
  EXPECT_EQ(topType(*m), kTypeString);
  dropValue(*m);
  // The four values were each dropped by their own type's layout, so an empty stack here shows
  // that the conversions left consistent lengths and types.
  EXPECT_EQ(m->vsp, kStackArea);
}

}  // namespace
}  // namespace tessera
