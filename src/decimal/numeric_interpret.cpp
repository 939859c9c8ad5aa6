// The numeric interpretation of a string: its leading signs and the number
// that starts it; anything else reads as 0.
#include "base/errors.h"
#include "base/partition.h"
#include "decimal/bcd.h"
#include "decimal/native_number.h"
#include "decimal/numeric_scan.h"
#include "decimal/numeric_text.h"
#include "values/value_stack.h"

namespace tessera {

namespace {
inline bool startsNumber(uint8_t c) { return (c >= '0' && c <= '9') || c == '.'; }
inline bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A number read from a string with native integers: mag / 10^frac and the
// count of integer digits after leading zeros.
struct Reading {
  uint64_t mag = 0;
  int intCount = 0, frac = 0;
  bool negative = false;
};

// Reads signs, digits and fraction digits as interpretAsNumber does, when
// the canonical text has at most 18 digits and no exponent can follow;
// false otherwise.
bool readString(const uint8_t* p, const uint8_t* end, Reading& r) {
  constexpr int kMaxDigits = 18;
  for (; p < end && (*p == '+' || *p == '-'); ++p)
    if (*p == '-') r.negative = !r.negative;
  for (; p < end && isDigit(*p); ++p) {
    int d = *p - '0';
    if (r.intCount == 0 && d == 0) continue;
    if (++r.intCount > kMaxDigits) return false;
    r.mag = r.mag * 10 + d;
  }
  if (p < end && *p == '.') {
    int zeros = 0;  // fraction zeros not yet known to be followed by a digit
    for (++p; p < end && isDigit(*p); ++p) {
      int d = *p - '0';
      if (d == 0) {
        ++zeros;
        continue;
      }
      if (r.intCount + r.frac + zeros + 1 > kMaxDigits) return false;
      r.mag = r.mag * static_cast<uint64_t>(bcd::pow10(zeros + 1)) + d;
      r.frac += zeros + 1;
      zeros = 0;
    }
  }
  return !(p < end && *p == 'E');
}

}  // namespace

[[gnu::noinline]] bool stringToNumber(Machine& m) {
  uint8_t len = topLen(m);
  uint16_t start = static_cast<uint16_t>(m.vsp - 2 - len);
  Reading r;
  if (!readString(m.mem + start, m.mem + start + len, r)) return false;
  // The general reader builds the canonical text above the string (the
  // significant digits first, which are never more than the text), with
  // the room check of the text, its fraction count, length and type.
  uint32_t out = m.vsp;
  int textLen = 1;
  if (r.mag == 0) {
    if (out + 4 > m.msp) raise(m, kErrStack);
  } else {
    textLen = r.negative + r.intCount + (r.frac ? 1 + r.frac : 0);
    if (out + textLen + 3 > m.msp) raise(m, kErrStack);
  }
  m.vsp = start;
  if (r.frac == 0 && textLen <= 9) {
    int64_t v = static_cast<int64_t>(r.mag);
    pushBinary(m, static_cast<int32_t>(r.negative ? -v : v));
  } else {
    pushExactDecimal(m, r.mag, r.frac, r.negative);
  }
  return true;
}

// Replaces the text on top of the stack by its numeric text (type 1).
void interpretAsNumber(Machine& m) {
  if (topType(m) == kTypeNumText) return;
  uint8_t len = topLen(m);
  uint16_t start = static_cast<uint16_t>(m.vsp - 2 - len);
  uint32_t p = start, end = start + len;
  bool negative = false;
  for (; p < end && (m.mem[p] == '+' || m.mem[p] == '-'); ++p)
    if (m.mem[p] == '-') negative = !negative;
  NumScan s;
  s.pos = p;
  s.out = m.vsp;
  s.literal = false;
  if (p < end && startsNumber(m.mem[p])) scanNumber(m, s, end);
  uint8_t frac = 0;
  int n = emitCanonical(m, s, negative, &frac);
  std::memmove(m.mem + start, m.mem + s.out, n);
  uint8_t* o = m.mem + start;
  o[n] = frac;
  o[n + 1] = static_cast<uint8_t>(n);
  o[n + 2] = kTypeNumText;
  m.vsp = static_cast<uint16_t>(start + n + 3);
}

}  // namespace tessera
