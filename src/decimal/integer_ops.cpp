// Integer operands of the numeric operators with native integers.
#include "decimal/integer_ops.h"

#include <cstring>

#include "base/char_class.h"
#include "base/errors.h"
#include "decimal/arith.h"
#include "decimal/bcd.h"
#include "decimal/decimal_ops.h"
#include "decimal/fast_path.h"
#include "decimal/native_number.h"
#include "decimal/quotient_digits.h"
#include "decimal/scaled_ops.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

using u128 = unsigned __int128;

constexpr int kResultDigits = 9;

using bcd::kPow;
const u128 kDigitLimit = kPow.v[bcd::kDigits];  // 10^28: the first value of 29 digits

// An operand: its value (times 10^frac) and the offset of its first byte on
// the stack.
struct Int {
  int64_t value;
  int frac;
  uint16_t start;
};

constexpr int kMaxScaledFrac = 18;

// Packed byte -> its value 0..99, or -1 for a nibble above 9.
struct BcdValues {
  int8_t v[256];
  constexpr BcdValues() : v() {
    for (int b = 0; b < 256; ++b) v[b] = static_cast<int8_t>((b >> 4) > 9 || (b & 15) > 9 ? -1 : (b >> 4) * 10 + (b & 15));
  }
};
constexpr BcdValues kBcdValue{};

// Reads the operand ending just below `end` when it is a binary integer, or a
// sound decimal number of 1..9 mantissa bytes and at most 18 fraction digits.
inline bool readInt(const Machine& m, uint16_t end, Int& x) {
  uint8_t type = m.mem[static_cast<uint16_t>(end - 1)];
  if (type == kTypeBinary) {
    x.start = static_cast<uint16_t>(end - 5);
    x.value = readBinary(m.mem + x.start);
    x.frac = 0;
    return true;
  }
  if (type != kTypeDecimal) return false;
  uint16_t lenPos = static_cast<uint16_t>(end - 2);
  uint8_t len = m.mem[lenPos];
  if (len < 4 || len > 12) return false;
  uint16_t start = static_cast<uint16_t>(lenPos - len);
  if (start > lenPos) return false;  // a length reaching below the partition
  const uint8_t* h = m.mem + start;
  if (h[1] > kMaxScaledFrac) return false;
  int64_t v = 0;
  for (int i = 3; i < len; ++i) {
    int d = kBcdValue.v[h[i]];
    if (d < 0) return false;
    v = v * 100 + d;
  }
  x.frac = h[1];
  x.start = start;
  x.value = (h[2] & 1) ? -v : v;
  return true;
}

// 0..9999 -> its two packed bytes, in the order they stand in memory.
struct BcdPairs {
  uint8_t b[10000][2];
  constexpr BcdPairs() : b() {
    for (int v = 0; v < 10000; ++v) {
      b[v][0] = bcd::kTab.toBcd[v / 100];
      b[v][1] = bcd::kTab.toBcd[v % 100];
    }
  }
};
constexpr BcdPairs kBcdPair{};

// Writes the `kept` (1..5) packed bytes of mag, below 10^(2 * kept), to
// o[0..kept-1]: four digits at a time from the last byte.
inline void writePacked(uint8_t* o, uint32_t mag, int kept) {
  switch (kept) {
    case 5:
      std::memcpy(o + 3, kBcdPair.b[mag % 10000], 2);
      mag /= 10000;
      [[fallthrough]];
    case 3:
      std::memcpy(o + 1, kBcdPair.b[mag % 10000], 2);
      mag /= 10000;
      [[fallthrough]];
    case 1:
      o[0] = bcd::kTab.toBcd[mag];
      return;
    case 4:
      std::memcpy(o + 2, kBcdPair.b[mag % 10000], 2);
      mag /= 10000;
      [[fallthrough]];
    default:  // 2
      std::memcpy(o, kBcdPair.b[mag], 2);
      return;
  }
}

void writeWidePacked(uint8_t* o, uint64_t mag, int kept);

// Pushes a finished number below 10^19 in compact form: header, the packed
// bytes from the first non-zero one (one zero byte for zero), length, type.
void pushCompact(Machine& m, uint64_t mag, int frac, bool negative) {
  int sig = bcd::digitCount(mag);
  int kept = sig ? (sig + 1) / 2 : 1;
  if (static_cast<uint32_t>(m.vsp) + 5 + kept > m.msp) raise(m, kErrStack);
  uint8_t* o = m.mem + m.vsp;
  o[0] = static_cast<uint8_t>(sig > frac ? sig - frac : 0);
  o[1] = static_cast<uint8_t>(frac);
  o[2] = negative && mag != 0;
  if (mag < 1000000000) {
    writePacked(o + 3, static_cast<uint32_t>(mag), kept);
  } else {
    writeWidePacked(o + 3, mag, kept);
  }
  o[3 + kept] = static_cast<uint8_t>(3 + kept);
  o[4 + kept] = kTypeDecimal;
  m.vsp = static_cast<uint16_t>(m.vsp + 5 + kept);
}

// Writes the `kept` packed bytes of mag, below 10^(2 * kept), to
// o[0..kept-1]: eight digits at a time from the last byte while more than
// four bytes are left, then as writePacked does.
void writeWidePacked(uint8_t* o, uint64_t mag, int kept) {
  while (kept > 4) {
    uint32_t low = static_cast<uint32_t>(mag % 100000000);
    mag /= 100000000;
    kept -= 4;
    std::memcpy(o + kept, kBcdPair.b[low / 10000], 2);
    std::memcpy(o + kept + 2, kBcdPair.b[low % 10000], 2);
  }
  writePacked(o, static_cast<uint32_t>(mag), kept);
}

// Pushes a result as the decimal path finishes it: rounded half up to 9
// significant digits (error 2 when that needs a 29th digit), trailing zero
// fraction digits removed two at a time, zero without a sign.
template <class T>
void pushResultAs(Machine& m, T mag, int frac, bool negative) {
  int digits = bcd::digitCount(mag);
  // The value mag / 10^frac is also base / 10^(frac - zeros), with `zeros`
  // trailing zero fraction digits already taken off base.
  T base = mag;
  int zeros = 0;
  if (digits > kResultDigits) {
    int cut = digits - kResultDigits;
    T unit = static_cast<T>(kPow.v[cut]);
    T kept = mag / unit;
    if (mag % unit >= unit / 2) ++kept;
    u128 rounded = static_cast<u128>(kept) * unit;
    if (rounded >= kDigitLimit) raise(m, kErrOverflow);
    mag = static_cast<T>(rounded);
    if (cut <= frac) {
      base = kept;
      zeros = cut;
    } else {
      base = static_cast<T>(kept * static_cast<T>(kPow.v[cut - frac]));
      zeros = frac;
    }
  }
  if (frac > 0) {
    if (mag == 0) {
      zeros = frac;
    } else {
      while (zeros < frac && base % 10 == 0) {
        base /= 10;
        ++zeros;
      }
      if (zeros & 1) base *= 10;  // whole bytes only: an odd zero stays
      mag = base;
    }
    frac -= zeros & ~1;
  }
  if (frac > 255) raise(m, kErrOverflow);
  if (mag < static_cast<T>(kPow.v[19])) {
    pushCompact(m, static_cast<uint64_t>(mag), frac, negative);
  } else {
    pushPacked(m, Packed{bcd::fromBinary(mag), frac, static_cast<uint8_t>(negative && mag != 0)});
  }
}

// Pushes an integer of at most nine digits as the decimal path finishes it
// (no rounding needed, no fraction): the packed bytes from the first
// non-zero one, one zero byte for zero.
[[gnu::always_inline]] inline void pushSmallResult(Machine& m, uint32_t mag, bool negative) {
  int sig = bcd::digitCount(mag);
  int kept = sig > 1 ? (sig + 1) >> 1 : 1;
  if (static_cast<uint32_t>(m.vsp) + 5 + kept > m.msp) raise(m, kErrStack);
  uint8_t* o = m.mem + m.vsp;
  writePacked(o + 3, mag, kept);
  o[0] = static_cast<uint8_t>(sig);
  o[1] = 0;
  o[2] = negative && sig != 0;
  o[3 + kept] = static_cast<uint8_t>(3 + kept);
  o[4 + kept] = kTypeDecimal;
  m.vsp = static_cast<uint16_t>(m.vsp + 5 + kept);
}

constexpr uint64_t kNineDigits = 1000000000;

inline uint64_t magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// A result of ten or more digits, kept out of line so that the common
// short results need no more registers than they use.
[[gnu::noinline]] void pushWideResult(Machine& m, uint64_t mag, bool negative) {
  pushNativeResult(m, mag, 0, negative);
}

// Pushes a signed value of at most 19 digits as a finished result.
inline void pushSigned(Machine& m, int64_t v) {
  uint64_t mag = magnitude(v);
  if (mag < kNineDigits) {
    pushSmallResult(m, static_cast<uint32_t>(mag), v < 0);
  } else {
    pushWideResult(m, mag, v < 0);
  }
}

// "/": the quotient to 12 significant digits, then rounded to 9.
void divide(Machine& m, int64_t a, int64_t b) {
  if (b == 0) raise(m, kErrDivZero);
  uint64_t x = magnitude(a), y = magnitude(b);
  uint64_t q = x / y;
  int scale = extendQuotient(q, x % y, y);
  pushNativeResult(m, q, scale, q && ((a < 0) != (b < 0)));
}

// "#": a minus floor(a / b) times b, with the sign of b (or zero).
void modulo(Machine& m, int64_t a, int64_t b) {
  if (b == 0) raise(m, kErrDivZero);
  uint64_t x = magnitude(a), y = magnitude(b);
  uint64_t q = x / y;
  if (x % y && (a < 0) != (b < 0)) ++q;
  int64_t rest = static_cast<int64_t>(x) - static_cast<int64_t>(q * y);
  pushSigned(m, a < 0 ? -rest : rest);
}

// "*": the exact product must fit 28 digits.
void multiply(Machine& m, int64_t a, int64_t b) {
  u128 p = static_cast<u128>(magnitude(a)) * magnitude(b);
  if (p < kNineDigits) {
    pushSmallResult(m, static_cast<uint32_t>(p), (a < 0) != (b < 0));
    return;
  }
  if (p >= kDigitLimit) raise(m, kErrOverflow);
  pushNativeResult(m, p, 0, p && ((a < 0) != (b < 0)));
}

// The decimal path on two integers: pushes the result.
void integerOp(Machine& m, uint8_t op, bool negated, int64_t a, int64_t b) {
  switch (op) {
    case kClsPlus: pushSigned(m, a + b); return;
    case kClsMinus: pushSigned(m, a - b); return;
    case kClsStar: multiply(m, a, b); return;
    case kClsSlash: divide(m, a, b); return;
    case kClsBackslash: {
      if (b == 0) raise(m, kErrDivZero);
      uint64_t q = magnitude(a) / magnitude(b);
      pushNativeResult(m, q, 0, q && ((a < 0) != (b < 0)));
      return;
    }
    case kClsHash: modulo(m, a, b); return;
    case kClsAmp: pushBinary(m, (a != 0 && b != 0) ^ negated); return;
    case kClsBang: pushBinary(m, (a != 0 || b != 0) ^ negated); return;
    case kClsLess: pushBinary(m, (a < b) ^ negated); return;
    default: pushBinary(m, (a > b) ^ negated); return;  // ">"
  }
}

inline bool isSmall(int64_t v) { return v >= kSmallMin && v <= kSmallMax; }

}  // namespace

bool readNativeNumber(const Machine& m, uint16_t end, int64_t* value, int* frac, uint16_t* start) {
  Int x;
  if (!readInt(m, end, x)) return false;
  *value = x.value;
  *frac = x.frac;
  *start = x.start;
  return true;
}

void pushExactDecimal(Machine& m, uint64_t mag, int frac, bool negative) { pushCompact(m, mag, frac, negative); }

void pushNativeResult(Machine& m, u128 mag, int frac, bool negative) {
  if (mag < kPow.v[19]) {  // rounded, still below 2^64
    pushResultAs<uint64_t>(m, static_cast<uint64_t>(mag), frac, negative);
  } else {
    pushResultAs<u128>(m, mag, frac, negative);
  }
}

bool applyIntegerOp(Machine& m) {
  Int left, right;
  if (!readInt(m, m.vsp, right)) return false;
  uint8_t code = m.mem[static_cast<uint16_t>(right.start - 1)];
  if (!readInt(m, static_cast<uint16_t>(right.start - 1), left)) return false;
  bool negated = code >= kNegated;
  uint8_t op = negated ? static_cast<uint8_t>(code - kNegated) : code;
  if (op < kClsPlus || op > kClsGreater || (negated && op < kClsAmp)) return false;
  if (left.frac | right.frac) {
    m.vsp = left.start;
    scaledNumericOp(m, op, negated, left.value, left.frac, right.value, right.frac);
    return true;
  }
  m.vsp = left.start;
  if (op != kClsSlash && isSmall(left.value) && isSmall(right.value)) {
    fastNumericOp(m, op, negated, static_cast<int32_t>(left.value), static_cast<int32_t>(right.value));
  } else {
    integerOp(m, op, negated, left.value, right.value);
  }
  return true;
}

void applyNumericOperator(Machine& m) {
  if (!applyIntegerOp(m)) applyNumericOp(m);
}

// A truth value as a binary integer result.
inline bool truthResult(bool t, int64_t* r, bool* binary) {
  *r = t;
  *binary = true;
  return true;
}

bool readIntegerAt(const Machine& m, uint16_t end, int64_t* v, uint16_t* start) {
  if (m.mem[static_cast<uint16_t>(end - 1)] == kTypeDecimal) {
    // Fraction digits are seen in the header before any digit is decoded.
    uint16_t lenPos = static_cast<uint16_t>(end - 2);
    uint8_t len = m.mem[lenPos];
    if (len < 4 || len > lenPos || m.mem[lenPos - len + 1] != 0) return false;
  }
  Int x;
  if (!readInt(m, end, x) || x.frac != 0) return false;
  *v = x.value;
  *start = x.start;
  return true;
}

// The integer engine when both are small and the operator is not "/",
// otherwise the decimal path's integer forms, as applyIntegerOp chooses.
bool integerStep(uint8_t code, int64_t a, int64_t b, int64_t* r, bool* binary) {
  bool negated = code >= kNegated;
  uint8_t op = negated ? static_cast<uint8_t>(code - kNegated) : code;
  bool small = isSmall(a) && isSmall(b);
  int64_t v;
  switch (op) {
    case kClsPlus: v = a + b; break;
    case kClsMinus: v = a - b; break;
    case kClsStar:
      if (!small && (magnitude(a) >= kNineDigits || magnitude(b) >= kNineDigits)) return false;
      v = a * b;
      break;
    case kClsBackslash: {
      if (b == 0) return false;
      uint64_t q = magnitude(a) / magnitude(b);
      if (q >= kNineDigits) return false;
      v = (a < 0) != (b < 0) ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
      break;
    }
    case kClsHash: {  // a minus floor(a / b) times b
      if (b == 0) return false;
      uint64_t x = magnitude(a), y = magnitude(b);
      uint64_t q = x / y;
      if (x % y && (a < 0) != (b < 0)) ++q;
      int64_t rest = static_cast<int64_t>(x) - static_cast<int64_t>(q * y);
      v = a < 0 ? -rest : rest;
      break;
    }
    case kClsAmp: return truthResult((a != 0 && b != 0) ^ negated, r, binary);
    case kClsBang: return truthResult((a != 0 || b != 0) ^ negated, r, binary);
    case kClsLess: return truthResult((a < b) ^ negated, r, binary);
    case kClsGreater: return truthResult((a > b) ^ negated, r, binary);
    default: return false;  // "/", or a code outside the table
  }
  if (negated || (!small && magnitude(v) >= kNineDigits)) return false;
  *r = v;
  *binary = small;
  return true;
}

int integerResultSize(int64_t v, bool binary) {
  if (binary) return 5;
  uint64_t mag = magnitude(v);
  return 5 + (mag < 100 ? 1 : mag < 10000 ? 2 : mag < 1000000 ? 3 : mag < 100000000 ? 4 : 5);
}

void pushIntegerResult(Machine& m, int64_t v, bool binary) {
  if (binary) {
    pushBinary(m, static_cast<int32_t>(v));
  } else {
    pushSmallResult(m, static_cast<uint32_t>(magnitude(v)), v < 0);
  }
}

}  // namespace tessera
