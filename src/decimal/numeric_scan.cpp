// Reading the digits of a number and building its canonical text.
#include "decimal/numeric_scan.h"

#include <cstring>

#include "base/char_class.h"
#include "base/errors.h"
#include "base/partition.h"

namespace tessera {

namespace {

constexpr int kMaxText = 255;

inline bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Accumulates S while the digits are read, a run of digits at a time.
struct DigitSink {
  Machine& m;
  NumScan& s;
  int zeros = 0;  // zero digits read after the last non-zero one

  // Appends n characters to S: those at `from`, or n zeros when it is null.
  // The checks are those of one character at a time (error 11 at the 256th,
  // error 1 at the first that reaches the stack limit, the characters
  // before it written).
  void put(const uint8_t* from, int n) {
    if (n <= 0) return;
    if (s.store) {
      long tooLong = kMaxText - s.digits;
      long noRoom = static_cast<long>(m.msp) - s.out - s.digits;
      long first = tooLong < noRoom ? tooLong : noRoom;
      int k = first < n ? (first > 0 ? static_cast<int>(first) : 0) : n;
      uint8_t* o = m.mem + s.out + s.digits;
      for (int i = 0; i < k; ++i) o[i] = from ? from[i] : '0';
      if (k < n) raise(m, tooLong <= noRoom ? kErrTooLong : kErrStack);
    }
    s.digits += n;
  }
  // Takes the digits at [a, b), whose last non-zero one ends at t (a when
  // there is none); `integer` tells whether they lie before the point.
  // Zeros ahead of S only move the point (those after it, in the fraction);
  // zeros behind the last non-zero digit wait until another non-zero digit
  // follows.
  void take(uint32_t a, uint32_t b, uint32_t t, bool integer) {
    if (a == b) return;
    s.found = true;
    if (s.digits == 0) {
      uint32_t z = t == a ? b : a;  // the first non-zero digit
      while (z < t && m.mem[z] == '0') ++z;
      if (!integer) s.point -= static_cast<int>(z - a);
      a = z;
      if (a == b) return;
    }
    if (integer) s.point += static_cast<int>(b - a);
    if (t <= a) {
      zeros += static_cast<int>(b - a);
      return;
    }
    put(nullptr, zeros);
    put(m.mem + a, static_cast<int>(t - a));
    zeros = static_cast<int>(b - t);
  }
};

// The end of the run of digits from p (never at or beyond `end`); *last
// gets the end of its last non-zero digit (p when there is none).  Eight
// characters are tested at a time while eight lie before `end`: the first
// that is not a digit is the lowest byte flagged (the bytes below it cause
// no borrow or carry), and the non-zero digits are flagged among the bytes
// before it.
inline uint32_t digitRun(const Machine& m, uint32_t p, uint32_t end, uint32_t* last) {
  constexpr uint64_t kHigh = 0x8080808080808080ULL, kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  uint32_t nz = p;
  while (p + 8 <= end) {
    uint64_t w;
    std::memcpy(&w, m.mem + p, 8);
    uint64_t d = w - 0x3030303030303030ULL;
    uint64_t bad = (d | (w + 0x4646464646464646ULL)) & kHigh;
    int n = bad ? __builtin_ctzll(bad) >> 3 : 8;
    if (n < 8) d &= (1ULL << (8 * n)) - 1;
    uint64_t nonZero = (((d & kLow7) + kLow7) | d) & kHigh;
    if (nonZero) nz = p + ((63 - __builtin_clzll(nonZero)) >> 3) + 1;
    p += n;
    if (n < 8) {
      *last = nz;
      return p;
    }
  }
  for (; p < end && isDigit(m.mem[p]); ++p)
    if (m.mem[p] != '0') nz = p + 1;
  *last = nz;
  return p;
}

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
  uint32_t p = s.pos, last, q = digitRun(m, p, end, &last);
  sink.take(p, q, last, true);
  p = q;
  if (p < end && m.mem[p] == '.') {
    q = digitRun(m, ++p, end, &last);
    sink.take(p, q, last, false);
    p = q;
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
