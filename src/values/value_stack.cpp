// The value stack operations that are not inline: value extents, stored
// value records and the integer texts.
#include "values/value_stack.h"

namespace tessera {

// First data byte of the top value, from its type and length.
uint16_t topStart(Machine& m) {
  switch (topType(m)) {
    case kTypeNumText: return static_cast<uint16_t>(m.vsp - 3 - topLen(m));
    case kTypeIntText:
    case kTypeString:
    case kTypeDecimal: return static_cast<uint16_t>(m.vsp - 2 - topLen(m));
    case kTypeBinary: return static_cast<uint16_t>(m.vsp - 5);
    default: raise(m, kErrType);
  }
}

// A C string as a string value; error 11 above 255 characters.
void pushCString(Machine& m, const char* s) {
  size_t n = std::strlen(s);
  if (n > 255) raise(m, kErrTooLong);
  pushString(m, reinterpret_cast<const uint8_t*>(s), static_cast<uint8_t>(n));
}

// Pushes a stored record.  A record whose length cannot belong to its type
// (a type-1 length of 0, a decimal length outside 4..17) is as unusable as
// an unknown type and raises error 32 too.
void pushStored(Machine& m, const uint8_t* rec) { pushStoredAt(m, rec, m.vsp, 0); }

// The out-of-line part of pushStoredAt: every type but the binary integer.
void pushStoredSlow(Machine& m, const uint8_t* rec, uint16_t at, uint16_t reserve) {
  uint8_t type = rec[0];
  uint32_t room = static_cast<uint32_t>(at) + reserve;
  if (type < kTypeNumText || type > kTypeDecimal) raise(m, kErrType);
  uint8_t len = rec[1];
  if (type == kTypeNumText && len == 0) raise(m, kErrType);
  if (type == kTypeDecimal && (len < 4 || len > 17)) raise(m, kErrType);
  if (room + len + 2 > m.msp) raise(m, kErrStack);
  uint8_t* p = m.mem + at;
  copyBytes(p, rec + 2, len);
  p[len] = type == kTypeNumText ? static_cast<uint8_t>(len - 1) : len;
  p[len + 1] = type;
  m.vsp = static_cast<uint16_t>(at + len + 2);
}

// Record size: type byte plus 4 data bytes, or type, length and data.
uint16_t storedSize(Machine& m, const uint8_t* rec) {
  uint8_t type = rec[0];
  if (type == kTypeBinary) return 5;
  if (type < kTypeNumText || type > kTypeDecimal) raise(m, kErrType);
  return static_cast<uint16_t>(2 + rec[1]);
}

// Decimal digits by repeated division by 10, written from the end.
void pushIntText(Machine& m, int32_t v) {
  uint8_t buf[11];
  int i = 11;
  uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  do {
    buf[--i] = static_cast<uint8_t>('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) buf[--i] = '-';
  pushBytes(m, buf + i, static_cast<uint16_t>(11 - i));
  pushLenType(m, static_cast<uint8_t>(11 - i), kTypeIntText);
}

// Accumulates digit values (low four bits of each character) times 10.
int32_t parseIntText(Machine& m, const uint8_t* p, uint8_t n) {
  int i = 0;
  bool negative = n > 0 && p[0] == '-';
  if (negative) i = 1;
  int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t v = 0;
  for (; i < n; ++i) {
    v = v * 10 + (p[i] & 15);
    if (v > limit) raise(m, kErrOverflow);
  }
  return static_cast<int32_t>(negative ? -v : v);
}

// Pops a text value and reads it as an integer.
int32_t popIntText(Machine& m) {
  uint8_t len = topLen(m);
  uint16_t start = topStart(m);
  m.vsp = start;
  return parseIntText(m, m.mem + start, len);
}

void pushCounted(Machine& m, const uint8_t* cs) { pushString(m, cs + 1, cs[0]); }

// Copies the characters below the top value's length byte to `out`.
void popCounted(Machine& m, uint8_t* out) {
  uint8_t len = topLen(m);
  uint16_t start = topStart(m);
  m.vsp = start;
  out[0] = len;
  std::memmove(out + 1, m.mem + start, len);
}

// Digits of v, most significant first, as a string.
void pushWordText(Machine& m, uint16_t v) {
  uint8_t buf[5];
  int i = 5;
  do {
    buf[--i] = static_cast<uint8_t>('0' + v % 10);
    v = static_cast<uint16_t>(v / 10);
  } while (v);
  pushString(m, buf + i, static_cast<uint8_t>(5 - i));
}

void pushByteText(Machine& m, uint8_t v) { pushWordText(m, v); }

// One to three digits, at most 255.
uint8_t popSmallText(Machine& m) {
  uint8_t len = topLen(m);
  uint16_t start = topStart(m);
  m.vsp = start;
  m.match = 0;
  if (len == 0 || len > 3) return 0;
  int v = 0;
  for (int i = 0; i < len; ++i) {
    uint8_t c = m.mem[start + i];
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  if (v > 255) return 0;
  m.match = 1;
  return static_cast<uint8_t>(v);
}

}  // namespace tessera
