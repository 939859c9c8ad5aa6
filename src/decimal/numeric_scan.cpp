// Reading the digits of a number and building its canonical text.
#include "decimal/numeric_scan.h"

#include <cstring>

#include "core/char_class.h"
#include "core/errors.h"
#include "core/partition.h"

namespace tessera {

namespace {

constexpr int kMaxText = 255;

inline bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Accumulates S while the digits are read.
struct DigitSink {
  Machine& m;
  NumScan& s;
  int zeros = 0;  // zero digits read after the last non-zero one

  // Appends one character of S.
  void put(uint8_t c) {
    if (s.store) {
      if (s.digits >= kMaxText) raise(m, kErrTooLong);
      uint32_t at = static_cast<uint32_t>(s.out) + s.digits;
      if (at >= m.msp) raise(m, kErrStack);
      m.mem[at] = c;
    }
    ++s.digits;
  }
  // Takes one digit; `integer` tells whether it lies before the point.
  void take(uint8_t c, bool integer) {
    s.found = true;
    if (s.digits == 0 && c == '0') {
      if (!integer) --s.point;  // a zero between the point and S
      return;
    }
    if (c == '0') {
      ++zeros;
    } else {
      for (; zeros; --zeros) put('0');
      put(c);
    }
    if (integer) ++s.point;
  }
};

// Moves the text pointer of a literal to p (so that an error points there).
void literalAt(Machine& m, const NumScan& s, uint32_t p) {
  if (!s.literal) return;
  m.tp = static_cast<uint16_t>(p);
  rescan(m);
}

// Reads the exponent after "E" at p; returns the position after it, or p
// when (outside literals) no digits follow.
uint32_t scanExponent(Machine& m, NumScan& s, uint32_t p, uint32_t end) {
  uint32_t q = p + 1;
  bool negative = false;
  if (q < end && (m.mem[q] == '+' || m.mem[q] == '-')) negative = m.mem[q++] == '-';
  if (q >= end || !isDigit(m.mem[q])) {
    if (!s.literal) return p;
    literalAt(m, s, q);
    raise(m, kErrNumber);
  }
  int e = 0;
  for (; q < end && isDigit(m.mem[q]); ++q)
    if (e <= 99) e = e * 10 + (m.mem[q] - '0');
  if (e > 99 && s.checkValue) {
    literalAt(m, s, q);
    raise(m, kErrNumber);
  }
  if (s.digits > 0 && e <= 99) s.point += negative ? -e : e;
  return q;
}

}  // namespace

// Digits, optional "." and fraction, optional exponent.
void scanNumber(Machine& m, NumScan& s, uint32_t end) {
  DigitSink sink{m, s};
  uint32_t p = s.pos;
  for (; p < end && isDigit(m.mem[p]); ++p) sink.take(m.mem[p], true);
  if (p < end && m.mem[p] == '.') {
    for (++p; p < end && isDigit(m.mem[p]); ++p) sink.take(m.mem[p], false);
  }
  if (s.found && p < end && m.mem[p] == 'E') p = scanExponent(m, s, p, end);
  s.pos = p;
}

// Lays out [-] digits, the point and zeros around S, moving S as needed.
int emitCanonical(Machine& m, const NumScan& s, bool negative, uint8_t* frac) {
  uint8_t* o = m.mem + s.out;
  int n = s.digits, P = s.point;
  if (n == 0) {
    if (static_cast<uint32_t>(s.out) + 4 > m.msp) raise(m, kErrStack);
    o[0] = '0';
    *frac = 0;
    return 1;
  }
  int lead = negative ? 1 : 0;
  long len = P >= n ? lead + P : P > 0 ? lead + n + 1 : lead + 1L - P + n;
  if (len > kMaxText) raise(m, kErrTooLong);
  if (static_cast<uint32_t>(s.out) + len + 3 > m.msp) raise(m, kErrStack);
  if (P >= n) {
    std::memmove(o + lead, o, n);
    std::memset(o + lead + n, '0', P - n);
    *frac = 0;
  } else if (P > 0) {
    std::memmove(o + lead + P + 1, o + P, n - P);
    std::memmove(o + lead, o, P);
    o[lead + P] = '.';
    *frac = static_cast<uint8_t>(n - P);
  } else {
    std::memmove(o + lead + 1 - P, o, n);
    o[lead] = '.';
    std::memset(o + lead + 1, '0', -P);
    *frac = static_cast<uint8_t>(n - P);
  }
  if (negative) o[0] = '-';
  return static_cast<int>(len);
}

}  // namespace tessera
