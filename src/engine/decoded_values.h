// Values of the decoded engine's string forms: a whole number beside the
// native arithmetic's, a decimal fraction, or a string seen where its characters lie (in a
// stored record, in the kept text of the argument, or in the engine's
// scratch buffer outside the partition for what it builds).
//
// A string's number and a number's text follow the rules only where that is
// sure: a string counts as a number when it is the canonical text of a whole
// number (an optional "-", then "0" or 1..9 digits without a leading zero,
// and nothing else), or the numeric text of a stored record that
// native_numbers.h reads; a number's text is its digits (and "-").  Anything
// else ("01", "1E3", "-0", ".5", "12abc") makes the engine fall back to the
// text interpreter, and so does a fraction wherever its text is wanted.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/native_numbers.h"

namespace tessera::engine {

// A number; a string; a string read from a numeric-text record (types 1
// and 2), whose number is the record's; a decimal number with fraction
// digits (v / 10^frac), taken only as an operand of the numeric operators
// and of $JUSTIFY and as a SET value.
enum ValueKind : uint8_t { kStringValue, kNumericText, kNumberValue, kFraction };

struct Value {
  const uint8_t* s;  // a string: where its characters lie (a numeric text's record starts 2 bytes before)
  int64_t v;         // a number; a fraction: its value times 10^frac
  ValueKind kind;
  uint8_t len;       // a string: its characters
  bool decimal;      // a number: type 5 (the decimal path's), else type 4
  uint8_t frac;      // a fraction: its fraction digits (1..kFractionDigits)
};

// The fractions the engine takes: at most 12 digits and 9 fraction digits,
// where no numeric operator on two of them (or on one and a whole number
// of at most 12 digits) can meet an error but a zero divisor.
constexpr int64_t kFractionLimit = 999'999'999'999LL;
constexpr int kFractionDigits = 9;

// The fraction v / 10^frac.
inline Value fractionValue(int64_t v, uint8_t frac) { return Value{nullptr, v, kFraction, 0, true, frac}; }

// The number `v` of type 4.
inline Value numberValue(int64_t v) { return Value{nullptr, v, kNumberValue, 0, false, 0}; }

// The string of len characters at s.
inline Value stringValue(const uint8_t* s, uint8_t len) { return Value{s, 0, kStringValue, len, false, 0}; }

// The whole number that the len characters at s are the canonical text
// of, into *v; false for any other text.
inline bool canonicalWhole(const uint8_t* s, int len, int64_t* v) {
  int i = 0;
  bool neg = len > 1 && s[0] == '-';
  if (neg) i = 1;
  int digits = len - i;
  if (digits < 1 || digits > 9 || (s[i] == '0' && (digits > 1 || neg))) return false;
  int64_t x = 0;
  for (; i < len; ++i) {
    unsigned d = static_cast<unsigned>(s[i] - '0');
    if (d > 9) return false;
    x = x * 10 + d;
  }
  *v = neg ? -x : x;
  return true;
}

// numberOf for a string.
bool stringNumber(const Value& x, int64_t* v);

// The whole number x stands for, into *v; false when the engine does not
// take it as one.
[[gnu::always_inline]] inline bool numberOf(const Value& x, int64_t* v) {
  if (x.kind == kNumberValue) {
    *v = x.v;
    return true;
  }
  return stringNumber(x, v);
}

// The digits of the whole number v (at most 18 of them, and "-") written
// just below `end`; their count.
inline int wholeText(int64_t v, uint8_t* end) {
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  uint8_t* p = end;
  do {
    *--p = static_cast<uint8_t>('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) *--p = '-';
  return static_cast<int>(end - p);
}

// The same digits written from `out` on; their count.
inline int wholeTextAt(int64_t v, uint8_t* out) {
  uint8_t buf[20];
  int n = wholeText(v, buf + sizeof buf);
  std::memcpy(out, buf + sizeof buf - n, n);
  return n;
}

}  // namespace tessera::engine
