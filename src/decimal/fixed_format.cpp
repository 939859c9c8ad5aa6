// Numbers written with a fixed count of fraction digits, at most 9 of them
// significant (the three-argument form of $JUSTIFY).  The text is pushed as
// a string: "0.50" is not canonical number text, and a type-1 value would
// let later numeric shortcuts (truth test, subscript encoding) misread it.
#include <cstring>

#include "base/errors.h"
#include "base/partition.h"
#include "decimal/bcd.h"
#include "decimal/native_number.h"
#include "decimal/numeric_text.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

constexpr int kFixedDigits = 9;

// Rounds a number below 1 half up to `keep` fraction digits; the scale
// becomes `keep`.
void roundToScale(Decimal& d, int keep) {
  int pos = d.fracDigits - keep - 1;  // the first digit dropped
  if (pos < 0) return;
  bcd::shiftRight(d.mant, pos);
  bool up = bcd::digitAt(d.mant, 0) >= 5;
  bcd::shiftRight(d.mant, 1);
  if (up) bcd::addUnitAt(d.mant, 0);
  d.fracDigits = static_cast<uint8_t>(keep);
  decFixHeader(d);
}

// Pops a binary integer or decimal number as a decimal number.
void popAsDecimal(Machine& m, Decimal& d) {
  if (topType(m) == kTypeBinary) decFromInt(d, popBinary(m));
  else if (topType(m) == kTypeDecimal) popDecimal(m, d);
  else raise(m, kErrType);
}

// Half-up rounding of mag at the digit of weight 10^cut (the digits below
// it become zero when `keepZeros`, or are dropped).
inline uint64_t roundAt(uint64_t mag, int cut, bool keepZeros) {
  uint64_t unit = static_cast<uint64_t>(bcd::pow10(cut));
  uint64_t kept = mag / unit + (mag % unit >= unit / 2);
  return keepZeros ? kept * unit : kept;
}

// The length of [-] the integer digits (or 0), then "." and exactly n
// fraction digits of a number of `sig` significant digits, `f` of them
// fraction digits.
inline int fixedLength(bool negative, int sig, int f, int n) {
  int intCount = sig > f ? sig - f : 0;
  return negative + (intCount ? intCount : 1) + (n > 0 ? 1 + n : 0);
}

// Writes those characters at o; digit(i) is the character of the digit of
// weight 10^i (i >= 0), fraction digits past the number's own are zeros.
template <class DigitAt>
void writeFixedText(uint8_t* o, bool negative, int sig, int f, int n, DigitAt digit) {
  if (negative) *o++ = '-';
  if (sig <= f) *o++ = '0';
  for (int i = sig - 1; i >= f; --i) *o++ = static_cast<uint8_t>(digit(i));
  if (n > 0) {
    *o++ = '.';
    for (int j = 1; j <= n; ++j) {
      int i = f - j;
      *o++ = static_cast<uint8_t>(i >= 0 ? digit(i) : '0');
    }
  }
}

// Pushes those characters as a string.
template <class DigitAt>
void pushFixedText(Machine& m, bool negative, int sig, int f, int n, DigitAt digit) {
  int len = fixedLength(negative, sig, f, n);
  if (len > 255) raise(m, kErrTooLong);
  if (static_cast<uint32_t>(m.vsp) + len + 2 > m.msp) raise(m, kErrStack);
  uint8_t* o = m.mem + m.vsp;
  writeFixedText(o, negative, sig, f, n, digit);
  o[len] = static_cast<uint8_t>(len);
  o[len + 1] = kTypeString;
  m.vsp = static_cast<uint16_t>(m.vsp + len + 2);
}

// The number value / 10^f (|value| below 10^18, f 0..18) rounded for n
// fraction digits: its magnitude, fraction digits and sign.
struct Fixed {
  uint64_t mag;
  int f;
  bool negative;
};
inline Fixed roundFixed(int64_t value, int f, int n) {
  bool negative = value < 0;
  uint64_t mag = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  int k = n < f ? n : f;
  int sig = bcd::digitCount(mag);
  if (sig > f) {  // at least 1: at most 9 significant digits, k fraction digits
    int s = sig - f + k;
    if (s > kFixedDigits) s = kFixedDigits;
    if (sig > s) mag = roundAt(mag, sig - s, true);
  } else {  // below 1: k fraction digits, at most 9
    int keep = k > kFixedDigits ? kFixedDigits : k;
    if (f > keep) {
      mag = roundAt(mag, f - keep, false);
      f = keep;
    }
  }
  return Fixed{mag, f, negative && mag != 0};
}

// The digits of mag (below 10^19) as characters, the digit of weight 10^i
// at digits[19 - i].
struct FixedDigits {
  char d[20];
  explicit FixedDigits(uint64_t v) {
    std::memset(d, '0', sizeof d);
    char* p = d + 20;
    for (; v >= 100; v /= 100) {
      p -= 2;
      std::memcpy(p, kDigitPairs.d + 2 * (v % 100), 2);
    }
    if (v >= 10) std::memcpy(p - 2, kDigitPairs.d + 2 * v, 2);
    else p[-1] = static_cast<char>('0' + v);
  }
  char operator()(int i) const { return d[19 - i]; }
};

// The same with native integers, for a binary integer or a decimal number
// of at most 18 digits and 18 fraction digits; false, with nothing changed,
// for any other value.
bool formatFixedNative(Machine& m, int n) {
  int64_t value;
  int f;
  uint16_t start;
  if (!readNativeNumber(m, m.vsp, &value, &f, &start)) return false;
  m.vsp = start;
  Fixed x = roundFixed(value, f, n);
  pushFixedText(m, x.negative, bcd::digitCount(x.mag), x.f, n, FixedDigits(x.mag));
  return true;
}

}  // namespace

void formatFixed(Machine& m, int n) {
  if (!formatFixedNative(m, n)) formatFixedPacked(m, n);
}

int fixedText(int64_t value, int frac, int n, uint8_t* out) {
  Fixed x = roundFixed(value, frac, n);
  int sig = bcd::digitCount(x.mag);
  int len = fixedLength(x.negative, sig, x.f, n);
  if (len <= 255) writeFixedText(out, x.negative, sig, x.f, n, FixedDigits(x.mag));
  return len;
}

// Rounds to at most 9 significant digits and at most n fraction digits, then
// writes [-] integer digits (or 0) and exactly n fraction digits.
void formatFixedPacked(Machine& m, int n) {
  Decimal d;
  popAsDecimal(m, d);
  int k = n < d.fracDigits ? n : d.fracDigits;
  if (d.intDigits > 0) {
    int s = d.intDigits + k;
    decRound(m, d, s > kFixedDigits ? kFixedDigits : s);
  } else {
    roundToScale(d, k > kFixedDigits ? kFixedDigits : k);
  }
  bool negative = (d.sign & 1) && !decIsZero(d);
  bcd::u128 v = bcd::load(d.mant);
  pushFixedText(m, negative, bcd::significantOf(v), d.fracDigits, n, [&](int i) {
    return static_cast<char>(i < bcd::kDigits ? '0' + bcd::digitOf(v, i) : '0');
  });
}

}  // namespace tessera
