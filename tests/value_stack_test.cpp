// The value stack: overflow at the machine stack, value layouts, stored
// records and the integer texts.
#include <climits>
#include <vector>

#include "decimal_fixture.h"

namespace tessera {
namespace {

using testing::errorOf;
using testing::newMachine;
using testing::pushText;
using testing::topText;

// Copies the n bytes under the stack top, lowest address first. A value's type byte is pushed
// last, so it is the last element here; n must not reach below the stack's start.
std::vector<uint8_t> bytesBelowTop(Machine& m, int n) {
  return std::vector<uint8_t>(m.mem + m.vsp - n, m.mem + m.vsp);
}

TEST(ValueStack, PushUpToTheMachineStackThenOverflow) {
  auto m = newMachine();
  // The value stack grows upwards from kStackArea towards msp, so this leaves room for exactly
  // three bytes.
  m->msp = static_cast<uint16_t>(kStackArea + 3);
  pushByte(*m, 1);
  pushByte(*m, 2);
  pushByte(*m, 3);  // top == machine stack pointer: allowed
  EXPECT_EQ(m->vsp, m->msp);
  EXPECT_EQ(errorOf([&] { pushByte(*m, 4); }), kErrStack);
}

TEST(ValueStack, MultiBytePushesStopAtTheMachineStack) {
  auto m = newMachine();
  // A binary integer takes four data bytes and a type byte, one more than the four bytes free
  // here.
  m->msp = static_cast<uint16_t>(kStackArea + 4);
  EXPECT_EQ(errorOf([&] { pushBinary(*m, 7); }), kErrStack);
  // Puts the stack back to empty, so the next check does not depend on what the refused push left
  // behind.
  m->vsp = kStackArea;
  EXPECT_EQ(errorOf([&] { pushCString(*m, "abcd"); }), kErrStack);
  m->vsp = kStackArea;
  // "abcd" needs six bytes: four characters, the length and the type. Six are free, so it just
  // fits; errorOf gives -1 when nothing was thrown.
  m->msp = static_cast<uint16_t>(kStackArea + 6);
  EXPECT_EQ(errorOf([&] { pushCString(*m, "abcd"); }), -1);
}

TEST(ValueStack, BinaryIntegerByteOrder) {
  auto m = newMachine();
  pushBinary(*m, -2);
  // The high word comes first, but each word has its low byte first: -2 is FFFF FFFE, stored as FF
  // FF FE FF, then type 4.
  EXPECT_EQ(bytesBelowTop(*m, 5), (std::vector<uint8_t>{0xFF, 0xFF, 0xFE, 0xFF, 4}));
  pushBinary(*m, 0x12345678);
  EXPECT_EQ(bytesBelowTop(*m, 5), (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56, 4}));
  // The extremes and the values around 65536 catch a lost sign or a lost carry between the two
  // words.
  for (int32_t v : {0, 1, -1, INT_MAX, INT_MIN, 65536, -65537}) {
    pushBinary(*m, v);
    EXPECT_EQ(popBinary(*m), v);
  }
}

TEST(ValueStack, TopStartOfEachType) {
  auto m = newMachine();
  pushText(*m, "abc");
  EXPECT_EQ(topStart(*m), kStackArea);
  // The top before a push is where the pushed value must start; topStart has to work back to it
  // from the type and length bytes at the end.
  uint16_t base = m->vsp;
  pushBinary(*m, 5);
  EXPECT_EQ(topStart(*m), base);
  base = m->vsp;
  testing::setText(*m, "12.5");
  parseNumericLiteral(*m);
  EXPECT_EQ(topStart(*m), base);
  base = m->vsp;
  Decimal d;
  decFromInt(d, 123456);
  pushDecimal(*m, d);
  EXPECT_EQ(topStart(*m), base);
  // A bare 9 on top is read as a type byte, and no value has that type. Zero, written over it
  // below, is refused as well.
  pushByte(*m, 9);
  EXPECT_EQ(errorOf([&] { topStart(*m); }), kErrType);
  m->mem[m->vsp - 1] = 0;
  EXPECT_EQ(errorOf([&] { dropValue(*m); }), kErrType);
}

TEST(ValueStack, DecimalZeroIsHeaderOneByteLengthFour) {
  auto m = newMachine();
  Decimal zero;
  pushDecimal(*m, zero);
  // Digit counts 0 and 0, sign 0 and a single mantissa byte make the length 4, followed by type 5.
  // Zero still keeps one mantissa byte.
  EXPECT_EQ(bytesBelowTop(*m, 6), (std::vector<uint8_t>{0, 0, 0, 0, 4, 5}));
}

TEST(ValueStack, DecimalCompactFormRoundTrip) {
  auto m = newMachine();
  Decimal d;
  d.intDigits = 3;
  d.fracDigits = 2;
  d.sign = 1;
  // Two digits are packed into each byte, so the odd digit count of 12345 leaves a zero in the
  // upper half of the first byte.
  d.mant[11] = 0x01;
  d.mant[12] = 0x23;
  d.mant[13] = 0x45;  // -123.45
  pushDecimal(*m, d);
  // The length 6 counts the three header bytes and the three mantissa bytes, but neither itself
  // nor the type.
  EXPECT_EQ(bytesBelowTop(*m, 8), (std::vector<uint8_t>{3, 2, 1, 0x01, 0x23, 0x45, 6, 5}));
  Decimal back;
  // The position passed is that of the length byte, just under the type; reading there leaves the
  // value on the stack for popDecimal.
  readDecimalAt(*m, static_cast<uint16_t>(m->vsp - 2), back);
  // The whole struct is compared, so mantissa bytes that were not pushed must come back as zero
  // too.
  EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);
  popDecimal(*m, back);
  EXPECT_EQ(m->vsp, kStackArea);
  EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);
}

TEST(ValueStack, StoredNumericTextRecord) {
  auto m = newMachine();
  // A stored record has its type and length in front. The length 5 covers the four characters and
  // the trailing count of fraction digits, so the record is 2 + 5 = 7 bytes.
  const uint8_t rec[] = {1, 5, '1', '2', '.', '5', 1};
  EXPECT_EQ(storedSize(*m, rec), 7);
  pushStored(*m, rec);
  // On the stack the length counts the text alone, so the stored 5 becomes 4 and the fraction
  // count sits between text and length.
  EXPECT_EQ(bytesBelowTop(*m, 7), (std::vector<uint8_t>{'1', '2', '.', '5', 1, 4, 1}));
  EXPECT_EQ(topText(*m), "12.5");
}

TEST(ValueStack, StoredRecordsOfEveryType) {
  auto m = newMachine();
  const uint8_t s[] = {3, 2, 'h', 'i'};
  const uint8_t i[] = {2, 3, '-', '4', '2'};
  // A binary integer has a fixed size and no length byte, which is why its record is 5 bytes and
  // not 6.
  const uint8_t b[] = {4, 0xFF, 0xFF, 0xFE, 0xFF};
  const uint8_t d[] = {5, 4, 0, 0, 0, 0};
  const uint8_t empty[] = {3, 0};
  EXPECT_EQ(storedSize(*m, s), 4);
  EXPECT_EQ(storedSize(*m, b), 5);
  EXPECT_EQ(storedSize(*m, d), 6);
  pushStored(*m, s);
  EXPECT_EQ(bytesBelowTop(*m, 4), (std::vector<uint8_t>{'h', 'i', 2, 3}));
  pushStored(*m, i);
  EXPECT_EQ(topType(*m), kTypeIntText);
  EXPECT_EQ(topText(*m), "-42");
  pushStored(*m, b);
  EXPECT_EQ(popBinary(*m), -2);
  pushStored(*m, d);
  EXPECT_EQ(bytesBelowTop(*m, 6), (std::vector<uint8_t>{0, 0, 0, 0, 4, 5}));
  pushStored(*m, empty);
  EXPECT_EQ(bytesBelowTop(*m, 2), (std::vector<uint8_t>{0, 3}));
}

TEST(ValueStack, DamagedStoredRecordsRaiseError32) {
  auto m = newMachine();
  const uint8_t badType[] = {6, 1, 'x'};
  const uint8_t zeroType[] = {0, 1, 'x'};
  // With length 0 there is no room for the count of fraction digits that a numeric text must end
  // with.
  const uint8_t numTextNoFrac[] = {1, 0};
  // The array ends after its length byte, so the length must be refused before any payload is
  // read.
  const uint8_t decimalTooLong[] = {5, 18};
  // Three bytes hold only the header; the shortest decimal, zero, has four.
  const uint8_t decimalTooShort[] = {5, 3, 0, 0, 0};
  for (const uint8_t* rec : {badType, zeroType, numTextNoFrac, decimalTooLong, decimalTooShort}) {
    m->vsp = kStackArea;
    EXPECT_EQ(errorOf([&] { pushStored(*m, rec); }), kErrType);
  }
  EXPECT_EQ(errorOf([&] { storedSize(*m, badType); }), kErrType);
}

TEST(ValueStack, IntegerTextOut) {
  auto m = newMachine();
  struct Case {
    // The smallest value is written below as a subtraction because 2147483648 does not fit an int,
    // so negating it would not give an int constant.
    int32_t v;
    const char* text;
  } cases[] = {{-2147483647 - 1, "-2147483648"}, {0, "0"}, {2147483647, "2147483647"}, {-2, "-2"},
               {100, "100"}};
  for (const auto& c : cases) {
    pushIntText(*m, c.v);
    EXPECT_EQ(topType(*m), kTypeIntText);
    EXPECT_EQ(topText(*m), c.text);
    dropValue(*m);
  }
}

TEST(ValueStack, IntegerTextIn) {
  auto m = newMachine();
  struct Case {
    const char* text;
    int32_t v;
    // -1 means that no error is expected, and only then is v compared. The limits are exact on
    // both sides, while "-" and the empty text read as 0.
    int error;
  } cases[] = {{"2147483647", 2147483647, -1},   {"2147483648", 0, kErrOverflow},
               {"-2147483648", INT_MIN, -1},     {"-2147483649", 0, kErrOverflow},
               {"-", 0, -1},                     {"", 0, -1},
               {"0", 0, -1},                     {"99999999999999999999", 0, kErrOverflow},
               {"-17", -17, -1}};
  for (const auto& c : cases) {
    // An overflow case may leave its text behind, so each case starts from an empty stack.
    m->vsp = kStackArea;
    pushText(*m, c.text);
    int32_t v = 0;
    EXPECT_EQ(errorOf([&] { v = popIntText(*m); }), c.error) << c.text;
    if (c.error < 0) {
      EXPECT_EQ(v, c.v) << c.text;
      EXPECT_EQ(m->vsp, kStackArea);
    }
  }
}

TEST(ValueStack, SmallTextToByte) {
  auto m = newMachine();
  struct Case {
    const char* text;
    // popSmallText reports through m->match whether the text was a number from 0 to 255. Leading
    // zeros are accepted; an empty text, a letter or 256 is not.
    uint8_t match;
    uint8_t v;
  } cases[] = {{"255", 1, 255}, {"0", 1, 0}, {"007", 1, 7}, {"256", 0, 0}, {"1000", 0, 0}, {"", 0, 0},
               {"1a", 0, 0}};
  for (const auto& c : cases) {
    pushText(*m, c.text);
    uint8_t v = popSmallText(*m);
    EXPECT_EQ(m->match, c.match) << c.text;
    if (c.match) {
      EXPECT_EQ(v, c.v) << c.text;
    }
    // The text is taken off the stack even when it did not match.
    EXPECT_EQ(m->vsp, kStackArea);
  }
}

TEST(ValueStack, ByteAndWordTexts) {
  auto m = newMachine();
  pushByteText(*m, 0);
  EXPECT_EQ(topText(*m), "0");
  pushByteText(*m, 200);
  EXPECT_EQ(topText(*m), "200");
  pushWordText(*m, 65535);
  EXPECT_EQ(topType(*m), kTypeString);
  EXPECT_EQ(topText(*m), "65535");
}

TEST(ValueStack, CountedStrings) {
  auto m = newMachine();
  const uint8_t cs[] = {3, 'A', 'B', 'C'};
  pushCounted(*m, cs);
  EXPECT_EQ(topType(*m), kTypeString);
  EXPECT_EQ(topText(*m), "ABC");
  uint8_t out[8] = {0};
  popCounted(*m, out);
  // popCounted writes the count byte in front of the characters, so 1 + 3 = 4 bytes are compared.
  EXPECT_EQ(std::memcmp(out, cs, 4), 0);
  EXPECT_EQ(m->vsp, kStackArea);
  // The length has to fit one byte, so 256 characters are one too many.
  EXPECT_EQ(errorOf([&] { pushCString(*m, std::string(256, 'x').c_str()); }), kErrTooLong);
}

TEST(ValueStack, MovingBytesBeneathTheTop) {
  auto m = newMachine();
  pushText(*m, "xx");
  uint16_t under = m->vsp;
  pushText(*m, "abc");
  // "xx" occupies four bytes with its length and type, and "abc" five. Moving those five down to
  // the start also lowers vsp by four, or topText would not find the value.
  moveDown(*m, under, kStackArea, 5);  // delete the first value
  EXPECT_EQ(topText(*m), "abc");
  EXPECT_EQ(topStart(*m), kStackArea);
  // The same five bytes go up by two and vsp follows; the two bytes beneath them are the gap.
  openGap(*m, kStackArea, kStackArea + 2, 5);
  EXPECT_EQ(topText(*m), "abc");
  m->msp = static_cast<uint16_t>(m->vsp + 10);
  // The shift needs only four more bytes and ten are free, yet it is refused: openGap wants a
  // margin below the machine stack beyond the shift itself.
  EXPECT_EQ(errorOf([&] { openGap(*m, kStackArea, kStackArea + 4, 5); }), kErrStack);
}

}  // namespace
}  // namespace tessera
