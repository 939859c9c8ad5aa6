// The value conversions: to string, number, integer and truth value, each
// replacing (or, for truth, consuming) the value on top of the stack.
#include "decimal/conversions.h"

#include "core/errors.h"
#include "core/partition.h"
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
  Decimal d;
  textToDecimal(m, d);
  pushDecimal(m, d);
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

}  // namespace

void toString(Machine& m) {
  uint8_t type = topType(m);
  if (type == kTypeString) return;  // the common case first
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
    case kTypeBinary: pushIntText(m, popBinary(m)); return;
    case kTypeDecimal: {
      Decimal d;
      popDecimal(m, d);
      pushDecimalText(m, d);
      toString(m);
      return;
    }
    default: raise(m, kErrType);
  }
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
