// Between canonical number text and the expanded decimal number.
#include <cstring>

#include "base/errors.h"
#include "base/partition.h"
#include "decimal/bcd.h"
#include "decimal/native_number.h"
#include "decimal/numeric_text.h"
#include "values/value_stack.h"

namespace tessera {

namespace {
constexpr int kMaxDecimalText = 27;  // characters after an optional "-"
constexpr int kTextDigits = 14;      // significant digits of a number's text
}  // namespace

// Pops the text and fills d from its digits, the last digit last.
void textToDecimal(Machine& m, Decimal& d) {
  uint8_t len = topLen(m);
  uint16_t start = topStart(m);
  m.vsp = start;
  const uint8_t* p = m.mem + start;
  d.sign = 0;
  if (len && p[0] == '-') {
    d.sign = 1;
    ++p;
    --len;
  }
  if (len > kMaxDecimalText) raise(m, kErrOverflow);
  bcd::clear(d.mant);
  int digit = 0;
  d.fracDigits = 0;
  for (int i = len - 1; i >= 0; --i) {
    if (p[i] == '.') {
      d.fracDigits = static_cast<uint8_t>(digit);
      continue;
    }
    bcd::setDigit(d.mant, digit++, p[i] & 15);
  }
  decFixHeader(d);
}

// The value of the eight characters at p when all are digits: the bytes
// less '0', then pairs, quads and halves combined in the word (the first
// character is the low byte).
inline bool eightDigits(const uint8_t* p, uint32_t* value) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  uint64_t d = w - 0x3030303030303030ULL;
  if ((d | (w + 0x4646464646464646ULL)) & 0x8080808080808080ULL) return false;
  d = d * 10 + (d >> 8);
  d = ((d & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32)) +
       ((d >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32))) >> 32;
  *value = static_cast<uint32_t>(d);
  return true;
}

// Text of at most 18 digits, read as a native integer; the digit string for
// longer text and for any character other than a digit and one ".", which
// only damaged data can hold.
void pushTextAsDecimal(Machine& m) {
  uint8_t len = topLen(m);
  uint16_t start = topStart(m);
  const uint8_t* p = m.mem + start;
  bool negative = len && p[0] == '-';
  if (len - negative <= 19) {
    uint64_t mag = 0;
    int point = -1, digits = 0, i = negative;
    while (i < len) {
      uint32_t eight;
      if (i + 8 <= len && eightDigits(p + i, &eight)) {
        mag = mag * 100000000 + eight;
        digits += 8;
        i += 8;
        continue;
      }
      uint8_t c = p[i];
      if (c >= '0' && c <= '9') {
        mag = mag * 10 + (c - '0');
        ++digits;
      } else if (c != '.' || point >= 0) {
        break;
      } else {
        point = i;
      }
      ++i;
    }
    if (i == len && digits <= 18) {
      m.vsp = start;
      pushExactDecimal(m, mag, point < 0 ? 0 : len - point - 1, negative);
      return;
    }
  }
  Decimal d;
  textToDecimal(m, d);
  pushDecimal(m, d);
}

// Rounds to 14 digits and writes [-] integer digits [. fraction digits].
void pushDecimalText(Machine& m, const Decimal& d) {
  Decimal r = d;
  decRound(m, r, kTextDigits);
  bcd::u128 v = bcd::load(r.mant);
  int sig = bcd::significantOf(v);
  if (sig == 0) {
    const uint8_t zero[3] = {'0', 0, 1};
    pushBytes(m, zero, 3);
    pushByte(m, kTypeNumText);
    return;
  }
  int f = r.fracDigits;
  int low = bcd::trailingZerosOf(v);  // the last non-zero digit
  int fracLen = low < f ? f - low : 0;
  int len = (r.sign & 1) + (sig > f ? sig - f : 0) + (fracLen ? 1 + fracLen : 0);
  if (len > 255) raise(m, kErrTooLong);
  if (static_cast<uint32_t>(m.vsp) + len + 3 > m.msp) raise(m, kErrStack);
  uint8_t* o = m.mem + m.vsp;
  if (r.sign & 1) *o++ = '-';
  for (int i = sig - 1; i >= f; --i) *o++ = static_cast<uint8_t>('0' + bcd::digitOf(v, i));
  if (fracLen) {
    *o++ = '.';
    for (int i = f - 1; i >= low; --i)
      *o++ = static_cast<uint8_t>(i < bcd::kDigits ? '0' + bcd::digitOf(v, i) : '0');
  }
  o[0] = static_cast<uint8_t>(fracLen);
  o[1] = static_cast<uint8_t>(len);
  o[2] = kTypeNumText;
  m.vsp = static_cast<uint16_t>(m.vsp + len + 3);
}

// The digit characters of mag: the digit of weight 10^i at out[19 - i].
inline void digitChars(uint64_t mag, char out[20]) {
  for (int i = 19; i >= 0; --i, mag /= 10) out[i] = static_cast<char>('0' + mag % 10);
}

bool pushDecimalTextNative(Machine& m) {
  int64_t value;
  int f;
  uint16_t start;
  if (!readNativeNumber(m, m.vsp, &value, &f, &start)) return false;
  m.vsp = start;
  bool negative = value < 0;
  uint64_t mag = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  int sig = bcd::digitCount(mag);
  if (sig > kTextDigits) {  // half up at the 15th significant digit
    uint64_t unit = static_cast<uint64_t>(bcd::pow10(sig - kTextDigits));
    mag = (mag / unit + (mag % unit >= unit / 2)) * unit;
    sig = bcd::digitCount(mag);
  }
  if (mag == 0) {
    const uint8_t zero[3] = {'0', 0, 1};
    pushBytes(m, zero, 3);
    pushByte(m, kTypeNumText);
    return true;
  }
  int low = 0;  // the last non-zero digit
  for (uint64_t v = mag; v % 10 == 0; v /= 10) ++low;
  int fracLen = low < f ? f - low : 0;
  int len = negative + (sig > f ? sig - f : 0) + (fracLen ? 1 + fracLen : 0);
  if (static_cast<uint32_t>(m.vsp) + len + 3 > m.msp) raise(m, kErrStack);
  char digits[20];
  digitChars(mag, digits);
  uint8_t* o = m.mem + m.vsp;
  if (negative) *o++ = '-';
  for (int i = sig - 1; i >= f; --i) *o++ = static_cast<uint8_t>(digits[19 - i]);
  if (fracLen) {
    *o++ = '.';
    for (int i = f - 1; i >= low; --i) *o++ = static_cast<uint8_t>(i < 20 ? digits[19 - i] : '0');
  }
  o[0] = static_cast<uint8_t>(fracLen);
  o[1] = static_cast<uint8_t>(len);
  o[2] = kTypeNumText;
  m.vsp = static_cast<uint16_t>(m.vsp + len + 3);
  return true;
}

}  // namespace tessera
