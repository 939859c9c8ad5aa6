// The value conversions: to string, number, integer and truth value, each
// replacing (or, for truth, consuming) the value on top of the stack.
#include "decimal/conversions.h"

#include <bit>
#include <cstring>

#include "base/errors.h"
#include "base/partition.h"
#include "decimal/bcd.h"
#include "decimal/decimal.h"
#include "decimal/numeric_text.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

// Replaces the top value (starting at `start`) by a binary integer.
void replaceByBinary(Machine& m, uint16_t start, int32_t v) {
  m.vsp = start;
  pushBinary(m, v);
}

// Numeric text to binary integer or decimal number.
void numTextToNumber(Machine& m) {
  uint8_t len = topLen(m);
  uint8_t frac = m.mem[static_cast<uint16_t>(m.vsp - 3)];
  if (frac == 0 && len <= 9) {
    uint16_t start = static_cast<uint16_t>(m.vsp - 3 - len);
    replaceByBinary(m, start, parseIntText(m, m.mem + start, len));
    return;
  }
  pushTextAsDecimal(m);
}

// The integer part of a text value (characters before any ".").
void textToInteger(Machine& m) {
  uint8_t len = topLen(m);
  uint16_t start = topStart(m);
  const uint8_t* p = m.mem + start;
  uint8_t n = 0;
  while (n < len && p[n] != '.') ++n;
  replaceByBinary(m, start, parseIntText(m, p, n));
}

// The integer part of a decimal number as its 14-digit text would give it.
int32_t decimalToInt(Machine& m, Decimal& d) {
  decRound(m, d, 14);
  bcd::u128 digits = bcd::load(d.mant);
  int sig = bcd::significantOf(digits);
  int64_t v = 0;
  for (int i = sig - 1; i >= d.fracDigits; --i) {
    v = v * 10 + bcd::digitOf(digits, i);
    if (v > 2147483648LL) raise(m, kErrOverflow);
  }
  if (!(d.sign & 1) && v > 2147483647LL) raise(m, kErrOverflow);
  return static_cast<int32_t>((d.sign & 1) ? -v : v);
}

// The number of decimal digits of u: estimated from its bit length (times
// log10 2, as 1233 / 4096), then corrected by one comparison.
inline uint8_t digitCount(uint32_t u) {
  static constexpr uint32_t kPowers[10] = {1,      10,      100,      1000,      10000,
                                           100000, 1000000, 10000000, 100000000, 1000000000};
  int bits = 32 - std::countl_zero(u | 1);
  int t = (bits * 1233) >> 12;
  return static_cast<uint8_t>(t + ((u | 1) >= kPowers[t]));
}

// Replaces the binary integer on top by its integer text (type 2), written in
// place.  The stack checks are those of popping the integer and pushing the
// text's characters, then its length and type: the first fails before any
// byte is written.
[[gnu::noinline]] void binaryToText(Machine& m) {
  uint16_t start = static_cast<uint16_t>(m.vsp - 5);
  int32_t v = readBinary(m.mem + start);
  m.vsp = start;
  uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  uint8_t n = static_cast<uint8_t>(digitCount(u) + (v < 0));
  if (static_cast<uint32_t>(start) + n > m.msp) raise(m, kErrStack);
  uint8_t* p = m.mem + start + n;
  while (u >= 100) {
    uint32_t pair = u % 100;
    u /= 100;
    p -= 2;
    std::memcpy(p, kDigitPairs.d + 2 * pair, 2);
  }
  if (u >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs.d + 2 * u, 2);
  } else {
    *--p = static_cast<uint8_t>('0' + u);
  }
  if (v < 0) *--p = '-';
  m.vsp = static_cast<uint16_t>(start + n);
  pushLenType(m, n, kTypeIntText);
}

// Every other type to text (a decimal through its numeric text).
[[gnu::noinline]] void textOfOther(Machine& m, uint8_t type) {
  switch (type) {
    case kTypeNumText: {
      uint8_t len = topLen(m);
      m.vsp = static_cast<uint16_t>(m.vsp - 1);
      m.mem[static_cast<uint16_t>(m.vsp - 2)] = len;
      m.mem[static_cast<uint16_t>(m.vsp - 1)] = kTypeString;
      return;
    }
    case kTypeIntText: m.mem[static_cast<uint16_t>(m.vsp - 1)] = kTypeString; return;
    case kTypeString: return;
    case kTypeBinary: binaryToText(m); return;
    case kTypeDecimal: {
      if (!pushDecimalTextNative(m)) {
        Decimal d;
        popDecimal(m, d);
        pushDecimalText(m, d);
      }
      toString(m);
      return;
    }
    default: raise(m, kErrType);
  }
}

}  // namespace

void toStringSlow(Machine& m) {
  uint8_t type = topType(m);
  if (type == kTypeBinary) {
    binaryToText(m);
    return;
  }
  textOfOther(m, type);
}

void toNumber(Machine& m) {
  switch (topType(m)) {
    case kTypeNumText: numTextToNumber(m); return;
    case kTypeIntText: {
      uint8_t len = topLen(m);
      uint16_t start = static_cast<uint16_t>(m.vsp - 2 - len);
      replaceByBinary(m, start, parseIntText(m, m.mem + start, len));
      return;
    }
    case kTypeString:
      if (stringToNumber(m)) return;
      interpretAsNumber(m);
      numTextToNumber(m);
      return;
    case kTypeBinary:
    case kTypeDecimal: return;
    default: raise(m, kErrType);
  }
}

void toInteger(Machine& m) {
  switch (topType(m)) {
    case kTypeNumText:
    case kTypeIntText: textToInteger(m); return;
    case kTypeString:
      interpretAsNumber(m);
      textToInteger(m);
      return;
    case kTypeBinary: return;
    case kTypeDecimal: {
      Decimal d;
      popDecimal(m, d);
      pushBinary(m, decimalToInt(m, d));
      return;
    }
    default: raise(m, kErrType);
  }
}

// Canonical text is false exactly when it starts with "0".
bool toTruth(Machine& m) {
  bool t;
  switch (topType(m)) {
    case kTypeString: interpretAsNumber(m); [[fallthrough]];
    case kTypeNumText:
    case kTypeIntText: {
      uint8_t len = topLen(m);
      uint16_t start = topStart(m);
      t = len > 0 && m.mem[start] != '0';
      m.vsp = start;
      break;
    }
    case kTypeBinary: t = popBinary(m) != 0; break;
    case kTypeDecimal: {
      Decimal d;
      popDecimal(m, d);
      t = !decIsZero(d);
      break;
    }
    default: raise(m, kErrType);
  }
  m.argForm = t ? 1 : 0;
  return t;
}

int32_t popInteger(Machine& m) {
  toInteger(m);
  return popBinary(m);
}

}  // namespace tessera
