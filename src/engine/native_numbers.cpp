// Whole-number operators with native integers (see native_numbers.h).
#include "engine/native_numbers.h"

#include <bit>
#include <cstring>

#include "base/assert.h"
#include "base/bytes.h"
#include "base/char_class.h"

namespace tessera::engine {

// The packed words are built little-endian (base/bytes.h).

namespace {

using i128 = __int128;

// True for a value of the 16-bit fast path.
inline bool small(int64_t x) { return x >= -32768 && x <= 32767; }

// The magnitude of x.
inline uint64_t magnitude(int64_t x) { return x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x); }

// Powers of ten up to 10^18.
struct Powers {
  uint64_t v[19];
  constexpr Powers() : v() {
    uint64_t p = 1;
    for (int i = 0; i < 19; ++i, p *= 10) v[i] = p;
  }
};
constexpr Powers kPow{};

// Decimal digits of v (0 for 0): from its bit width, then one compare.
inline int digitsOf(uint64_t v) {
  int bits = 64 - __builtin_clzll(v | 1);
  int n = (bits * 1233) >> 12;  // digits of 2^bits - 1, or one fewer
  return n + (v >= kPow.v[n]);  // values stay below 2^60
}

// The decimal path's rounding of an exact whole result r to 9 significant
// digits, half up on the magnitude; false beyond the native range.
inline bool roundedDecimal(int64_t r, Native* out) {
  out->decimal = true;
  if (r > -1'000'000'000LL && r < 1'000'000'000LL) {  // 9 digits or fewer: exact
    out->v = r;
    return true;
  }
  uint64_t m = magnitude(r);
  if (m > static_cast<uint64_t>(kNativeLimit)) return false;
  {
    uint64_t unit = kPow.v[digitsOf(m) - 9];
    uint64_t q = m / unit, rem = m % unit;
    if (rem * 2 >= unit) ++q;
    m = q * unit;
    if (m > static_cast<uint64_t>(kNativeLimit)) return false;
  }
  out->v = r < 0 ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
  out->decimal = true;
  return true;
}

// Reads an optional "-" and 1..18 digits filling exactly `len` bytes.
bool textWhole(const uint8_t* t, int len, int64_t* v) {
  bool neg = len > 0 && t[0] == '-';
  int i = neg ? 1 : 0;
  if (len - i < 1 || len - i > 18) return false;
  int64_t x = 0;
  for (; i < len; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    x = x * 10 + (t[i] - '0');
  }
  *v = neg ? -x : x;
  return true;
}

}  // namespace

bool recordWholeSlow(const uint8_t* rec, int64_t* v) {
  switch (rec[0]) {
    case 1:  // characters, then the fraction-digit count, which must be 0
      return rec[1] >= 2 && rec[1 + rec[1]] == 0 && textWhole(rec + 2, rec[1] - 1, v);
    case 2:
      return textWhole(rec + 2, rec[1], v);
    case 3: {
      // Only the canonical text ("0", or no leading zero and no "-0") of at
      // most 9 characters, which a numeric operator takes as the binary
      // integer of that value.
      const uint8_t* t = rec + 2;
      int len = rec[1], lead = len > 1 && t[0] == '-' ? 1 : 0;
      if (len == 0 || len > 9 || (t[lead] == '0' && len > 1)) return false;
      return textWhole(t, len, v);
    }
    default:
      return false;
  }
}

bool recordWholeLong(const uint8_t* rec, int64_t* v) {
  // The mantissa read as one word, the first byte the most significant
  // (the record has 16 bytes after its type byte); nine bytes are the
  // first and eight more.
  int kept = rec[1] - 3;
  const uint8_t* b = rec + 5;
  int64_t lead = 0;
  if (kept == 9) {
    lead = kBcdToBinary.v[b[0]];
    if (lead == 0xFF) return false;
    ++b;
    kept = 8;
  }
  uint64_t x;
  if (!bcdWord(__builtin_bswap64(load64(b)) >> (8 * (8 - kept)), &x)) return false;
  int64_t r = lead * 10'000'000'000'000'000LL + static_cast<int64_t>(x);
  *v = (rec[4] & 1) ? -r : r;
  return true;
}

bool literalWhole(const uint8_t* text, int len, int64_t* v) {
  while (len > 1 && text[0] == '0') {  // leading zeros drop out of the canonical text
    ++text;
    --len;
  }
  return textWhole(text, len, v);
}

namespace {

// The truth-valued operators (op above kClsBackslash): the binary integer 1
// or 0 on either path; "=" compares the texts, which for whole numbers
// below 10^14 (kept whole by the 14 digits of the text form) is comparing
// values.
[[gnu::noinline]] bool applyTruth(uint8_t op, int64_t a, int64_t b, Native* out) {
  bool negated = op >= kNegated;
  uint8_t base = negated ? static_cast<uint8_t>(op - kNegated) : op;
  bool truth;
  switch (base) {
    case kClsAmp: truth = a != 0 && b != 0; break;
    case kClsBang: truth = a != 0 || b != 0; break;
    case kClsLess: truth = a < b; break;
    case kClsGreater: truth = a > b; break;
    case kClsEqual:
      if (b == kEmptyString) {
        truth = false;
        break;
      }
      if (magnitude(a) >= 100'000'000'000'000ULL || magnitude(b) >= 100'000'000'000'000ULL) return false;
      truth = a == b;
      break;
    default: return false;
  }
  out->v = truth != negated;
  out->decimal = false;
  return true;
}

}  // namespace

bool applyWhole(uint8_t op, int64_t a, int64_t b, Native* out) {
  if (op > kClsBackslash) return applyTruth(op, a, b, out);
  if (small(a) && small(b)) {
    // The fast path: exact, a binary integer.
    int64_t r;
    switch (op) {
      case kClsPlus: r = a + b; break;
      case kClsMinus: r = a - b; break;
      case kClsStar: r = a * b; break;
      case kClsBackslash:
        if (b == 0) return false;
        r = a / b;
        break;
      case kClsHash:
        if (b == 0) return false;
        r = a % b;
        if (r != 0 && ((r < 0) != (b < 0))) r += b;
        break;
      default: return false;
    }
    out->v = r;
    out->decimal = false;
    return true;
  }
  // The decimal path on whole operands.
  switch (op) {
    case kClsPlus: return roundedDecimal(a + b, out);  // |a|, |b| < 10^18: no overflow
    case kClsMinus: return roundedDecimal(a - b, out);
    case kClsStar: {
      i128 p = static_cast<i128>(a) * b;
      if (p > kNativeLimit || p < -kNativeLimit) return false;
      return roundedDecimal(static_cast<int64_t>(p), out);
    }
    case kClsBackslash:
      if (b == 0) return false;
      return roundedDecimal(a / b, out);
    case kClsHash: {
      // The quotient is found to 12 significant digits; with a small
      // integer part it is exact, and with equal signs no correction for a
      // fraction applies.
      if (b == 0 || (a < 0) != (b < 0)) return false;
      int64_t q = a / b;
      if (magnitude(q) >= 100'000'000ULL) return false;
      return roundedDecimal(a - q * b, out);
    }
    default: return false;
  }
}

namespace {

// The packed BCD of x < 10^8: four bytes, the most significant first in
// memory.  The halves, quarters and digits are split in lanes of one word.
inline uint32_t bcd8(uint32_t x) {
  uint64_t v = (x % 10000) | static_cast<uint64_t>(x / 10000) << 32;  // lanes 0..9999, low first
  uint64_t q = ((v * 5243) >> 19) & 0x0000007F0000007FULL;            // each lane / 100
  v = (v - q * 100) | q << 16;                                         // 16-bit lanes 0..99
  uint64_t t = ((v * 103) >> 10) & 0x000F000F000F000FULL;              // each lane / 10
  v = (v - t * 10) | t << 4;                                           // a BCD byte per lane
  v = (v | v >> 8) & 0x0000FFFF0000FFFFULL;
  return __builtin_bswap32(static_cast<uint32_t>(v | v >> 16));
}

}  // namespace

int decimalBytes(const Native& n, uint8_t* out) {
  uint64_t m = magnitude(n.v);
  TESSERA_ASSERT(m >= 100'000'000ULL && m <= static_cast<uint64_t>(kNativeLimit));
  int digits = digitsOf(m);
  int kept = (digits + 1) / 2;
  out[0] = static_cast<uint8_t>(digits);
  out[1] = 0;
  out[2] = n.v < 0 ? 1 : 0;
  // The bytes of the two groups of eight digits, most significant first,
  // shifted so that the kept ones start the word (17 or 18 digits: a first
  // byte, then all eight); the bytes after them are overwritten by the
  // length and type or lie past the value.
  uint64_t q = m / 100'000'000ULL;
  uint32_t low = bcd8(static_cast<uint32_t>(m - q * 100'000'000ULL));
  uint8_t* at = out + 3;
  int inWord = kept;
  if (q >= 100'000'000ULL) {
    uint64_t top = q / 100'000'000ULL;
    *at++ = kBinaryToBcd.v[top];
    q -= top * 100'000'000ULL;
    inWord = 8;
  }
  uint64_t w = (bcd8(static_cast<uint32_t>(q)) | static_cast<uint64_t>(low) << 32) >> (8 * (8 - inWord));
  std::memcpy(at, &w, 8);
  out[3 + kept] = static_cast<uint8_t>(3 + kept);
  out[4 + kept] = 5;
  return 5 + kept;
}

}  // namespace tessera::engine
