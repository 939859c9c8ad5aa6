// Encoding, decoding and comparing subscripts.
#include "variables/subscripts.h"

#include <cstring>

#include "base/errors.h"
#include "base/partition.h"
#include "decimal/numeric_text.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

inline bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Number of integer digits of a canonic number (after any "-").
uint8_t integerDigits(const uint8_t* s, uint16_t len) {
  uint8_t n = 0;
  while (n < len && isDigit(s[n])) ++n;
  return n;
}

}  // namespace

bool isCanonicNumber(const uint8_t* s, uint16_t len) {
  // Zero is settled here because the leading-zero test below would refuse it; "-0" still ends up
  // refused there.
  if (len == 1 && s[0] == '0') return true;
  uint16_t i = (len > 0 && s[0] == '-') ? 1 : 0;
  uint16_t start = i;
  while (i < len && isDigit(s[i])) ++i;
  uint16_t n = static_cast<uint16_t>(i - start);
  // A canonic number has one spelling: "007", "0.5" and "1.50" fail and stay strings, while ".5"
  // and "-12" pass.
  if (n > kMaxIntDigits || (n > 0 && s[start] == '0')) return false;
  if (i == len) return n > 0;
  if (s[i] != '.') return false;
  uint16_t frac = ++i;
  while (i < len && isDigit(s[i])) ++i;
  // The fraction needs at least one digit and may not end in "0", so "5." fails too.
  return i == len && i > frac && s[len - 1] != '0';
}

namespace {

// Encodes the commonest subscript, a positive integer of 1..12 digits, in
// one pass; 0 (out spoilt) for any other text.
inline uint8_t encodePositive(const uint8_t* text, uint8_t len, uint8_t* out) {
  // A length of 0 wraps to a huge unsigned value and leaves before text[0] is read; the cast
  // likewise turns anything outside "1" to "9" into 9 or more.
  if (len - 1u >= kMaxIntDigits || static_cast<uint8_t>(text[0] - '1') >= 9) return 0;
  for (uint8_t i = 0; i < len; ++i) {
    uint8_t c = text[i];
    if (!isDigit(c)) return 0;
    out[1 + i] = c;
  }
  out[0] = static_cast<uint8_t>(16 + len);
  return static_cast<uint8_t>(len + 1);
}

}  // namespace

uint8_t encodeSubscript(Machine& m, const uint8_t* text, uint8_t len, uint8_t* out, bool allowEmpty) {
  if (uint8_t n = encodePositive(text, len, out)) return n;
  if (!isCanonicNumber(text, len)) {
    if (len == 0 && !allowEmpty) raise(m, kErrSubscript);
    // Control characters are refused so that a string's first byte is at least 32, above the lead
    // bytes of numbers; that is how decodeSubscript tells them apart.
    for (uint8_t i = 0; i < len; ++i) {
      if (text[i] < 32) raise(m, kErrSubscript);
    }
    if (len) std::memcpy(out, text, len);
    return len;
  }
  if (len == 1 && text[0] == '0') {
    out[0] = kExpZero;
    out[1] = '0';
    return 2;
  }
  if (text[0] != '-') {
    // The lead byte is an addition here, so 255 characters would need 256; a negative number
    // reuses the place of its "-".
    if (len == 255) raise(m, kErrKeyLong);
    // More integer digits mean a larger number, so the lead byte orders by magnitude first: ".5"
    // gets 16, "12.5" gets 18.
    out[0] = static_cast<uint8_t>(16 + integerDigits(text, len));
    std::memcpy(out + 1, text, len);
    return static_cast<uint8_t>(len + 1);
  }
  // Larger magnitudes must sort lower, so the lead byte falls with the digit count and each digit
  // d becomes 9 - d.
  out[0] = static_cast<uint8_t>(14 - integerDigits(text + 1, static_cast<uint16_t>(len - 1)));
  for (uint8_t i = 1; i < len; ++i) {
    out[i] = text[i] == '.' ? '.' : static_cast<uint8_t>(105 - text[i]);
  }
  // Raising the last digit keeps a prefix from sorting wrongly: -1 is 13 "9" and -1.5 is 13 "8.5",
  // so -1.5 comes first. Without it, -1 would be 13 "8", a prefix of 13 "8.4", and sort before
  // -1.5.
  ++out[len - 1];
  return len;
}

// The number of decimal digits of u, at least 1: from its bit length, then
// one comparison.
inline uint8_t decimalDigits(uint32_t u) {
  static constexpr uint32_t kPowers[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
  // 1233/4096 approximates log10(2): 999 has 10 bits, giving t = 3, and being below 1000 it gets 3
  // digits; 1000 gets 4.
  uint32_t t = (static_cast<uint32_t>(32 - __builtin_clz(u | 1)) * 1233) >> 12;
  return static_cast<uint8_t>(t + 1 - (u < kPowers[t]));
}

// The bytes must match what encodeSubscript makes of the same number as text, or one subscript
// value would name two nodes.
uint8_t encodeInteger(int32_t v, uint8_t* out) {
  if (v == 0) {
    out[0] = kExpZero;
    out[1] = '0';
    return 2;
  }
  if (v > 0) {
    // The digits written from the last, two at a time.
    uint32_t u = static_cast<uint32_t>(v);
    uint8_t n = decimalDigits(u);
    uint8_t* d = out + 1 + n;
    // For 12345 this writes "45", then "23", and leaves 1 for the single-digit case below.
    for (; u >= 100; u /= 100) {
      d -= 2;
      std::memcpy(d, kDigitPairs.d + 2 * (u % 100), 2);
    }
    if (u >= 10) std::memcpy(d - 2, kDigitPairs.d + 2 * u, 2);
    else d[-1] = static_cast<uint8_t>('0' + u);
    out[0] = static_cast<uint8_t>(16 + n);
    return static_cast<uint8_t>(n + 1);
  }
  uint8_t digits[10];
  uint8_t n = 0;
  // Negating as unsigned also holds for the lowest int32_t, whose 10 digits just fill the buffer.
  for (uint32_t u = 0u - static_cast<uint32_t>(v); u; u /= 10) {
    digits[n++] = static_cast<uint8_t>('0' + u % 10);
  }
  out[0] = static_cast<uint8_t>(14 - n);
  for (uint8_t i = 0; i < n; ++i) out[1 + i] = static_cast<uint8_t>(105 - digits[n - 1 - i]);
  ++out[n];
  return static_cast<uint8_t>(n + 1);
}

uint8_t encodeStored(Machine& m, const uint8_t* rec, uint8_t* out, bool allowEmpty) {
  if (rec[0] == kTypeBinary) return encodeInteger(readBinary(rec + 1), out);
  // A numeric text's record length includes its fraction-digit count, which is not part of the
  // text.
  uint8_t len = static_cast<uint8_t>(rec[1] - (rec[0] == kTypeNumText ? 1 : 0));
  // The short path is taken only if eight bytes from the text on lie inside the partition.
  if (len - 1u < 8 && rec + 10 <= m.mem + kPartitionArray) {
    if (uint8_t n = encodePositiveDigits(rec + 2, len, out)) return n;
  } else if (uint8_t n = encodePositive(rec + 2, len, out)) {
    return n;
  }
  return encodeSubscript(m, rec + 2, len, out, allowEmpty);
}

// Undoes encodeSubscript; with `quote`, only strings are quoted, and doubled quotes can bring the
// result to 512 bytes.
uint16_t decodeSubscript(const uint8_t* enc, uint8_t len, uint8_t* out, bool quote) {
  if (len > 0 && enc[0] < kExpZero) {
    out[0] = '-';
    for (uint8_t i = 1; i < len; ++i) {
      out[i] = enc[i] == '.' ? '.' : static_cast<uint8_t>(105 - enc[i]);
    }
    if (len > 1) ++out[len - 1];
    return len;
  }
  if (len > 0 && enc[0] < 32) {
    std::memcpy(out, enc + 1, len - 1);
    return static_cast<uint16_t>(len - 1);
  }
  if (!quote) {
    if (len) std::memcpy(out, enc, len);
    return len;
  }
  uint16_t n = 0;
  out[n++] = '"';
  for (uint8_t i = 0; i < len; ++i) {
    if (enc[i] == '"') out[n++] = '"';
    out[n++] = enc[i];
  }
  out[n++] = '"';
  return n;
}

void pushDecodedSubscript(Machine& m, uint16_t sub, bool quote) {
  uint8_t text[2 * 255 + 2];
  uint16_t n = decodeSubscript(m.mem + static_cast<uint16_t>(sub + 1), m.mem[sub], text, quote);
  // Quoting can push a storable string over the limit: 254 plain characters become 256.
  if (n > 255) raise(m, kErrTooLong);
  pushString(m, text, static_cast<uint8_t>(n));
}

int compareComponent(const uint8_t* a, uint8_t la, const uint8_t* b, uint8_t lb) {
  uint8_t n = la < lb ? la : lb;
  int c = n ? std::memcmp(a, b, n) : 0;
  if (c != 0) return c;
  // On a common prefix the shorter comes first: 1 before 1.5, "A" before "AB", the empty string
  // before all else.
  return static_cast<int>(la) - static_cast<int>(lb);
}

int compareSubscripts(const uint8_t* a, uint16_t na, const uint8_t* b, uint16_t nb) {
  uint16_t n = na < nb ? na : nb;
  for (uint16_t i = 0; i < n; ++i) {
    int c = compareComponent(a + 1, a[0], b + 1, b[0]);
    if (c != 0) return c;
    a += 1 + a[0];
    b += 1 + b[0];
  }
  // A node sorts directly ahead of its descendants: X(1), then X(1,2).
  return static_cast<int>(na) - static_cast<int>(nb);
}

int compareKeys(const uint8_t* a, uint16_t countA, const uint8_t* b, uint16_t countB) {
  // The top bit is a flag, not part of the length.
  uint8_t la = a[0] & 0x7F;
  uint8_t lb = b[0] & 0x7F;
  int c = compareComponent(a + 1, la, b + 1, lb);
  if (c != 0) return c;
  return compareSubscripts(a + 1 + la, countA, b + 1 + lb, countB);
}

const uint8_t* skipSubscripts(const uint8_t* subs, uint16_t n) {
  while (n--) subs += 1 + subs[0];
  return subs;
}

// Counts from the name length byte, leaving out the subscript count byte before it: X(1) gives 2 +
// 3 = 5.
uint16_t keyBodySize(const uint8_t* nameLen, uint16_t count) {
  const uint8_t* end = skipSubscripts(nameLen + 1 + (nameLen[0] & 0x7F), count);
  return static_cast<uint16_t>(end - nameLen);
}

}  // namespace tessera
