// The value stack: typed values grow up from the low end of the stack area,
// the machine stack (the interpreter's own nesting) grows down from its high
// end, and error 1 is raised where they meet.
//
// A value is a run of bytes ending at the stack top; its topmost byte is the
// type.  Lowest address first:
//   type 1 numeric text   characters, fraction-digit count, length (characters
//                         only), 1
//   type 2 integer text   characters, length, 2
//   type 3 string         characters, length, 3
//   type 4 binary integer 4 data bytes, 4 (no length byte); the data are the
//                         high 16-bit word then the low word, each low byte
//                         first (bits 16..23, 24..31, 0..7, 8..15)
//   type 5 decimal        3 header bytes (integer digits, fraction digits,
//                         sign), 1..14 mantissa bytes (leading zero bytes
//                         dropped), length (3 + mantissa bytes), 5
//
// Stored value record (variables): type byte first, then for types 1,2,3,5
// the length and the data, for type 4 the four data bytes.  A type-1 record's
// length counts the characters plus one: its data end with the fraction-digit
// count byte, exactly the bytes the value occupied below its length byte.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/assert.h"
#include "base/bytes.h"
#include "base/errors.h"
#include "base/partition.h"

namespace tessera {

enum : uint8_t {
  kTypeNumText = 1,
  kTypeIntText = 2,
  kTypeString = 3,
  kTypeBinary = 4,
  kTypeDecimal = 5,
};

constexpr uint16_t kHeadroom = 30;

// Raises error 1 when the value stack top has passed the machine stack.
inline void checkOverflow(Machine& m) {
  if (m.vsp > m.msp) raise(m, kErrStack);
}

// Raises error 1 unless at least 30 bytes separate the two stacks.
inline void checkHeadroom(Machine& m) {
  if (static_cast<int>(m.msp) - kHeadroom < static_cast<int>(m.vsp)) raise(m, kErrStack);
}

inline void pushByte(Machine& m, uint8_t b) {
  m.mem[m.vsp++] = b;
  checkOverflow(m);
}

inline void pushLenType(Machine& m, uint8_t len, uint8_t type) {
  m.mem[m.vsp] = len;
  m.mem[static_cast<uint16_t>(m.vsp + 1)] = type;
  m.vsp += 2;
  checkOverflow(m);
}

// Copies n bytes between areas that may overlap.  Up to 16 bytes go as two
// overlapping word moves, both loaded before either is stored (so overlap
// is harmless), which costs less than a library call.
// (GCC cannot tell that a short source array never takes the longer
// branches and warns about them; the warnings are silenced here only.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
inline void copyBytes(uint8_t* dst, const uint8_t* src, uint16_t n) {
  if (n >= 8 && n <= 16) {
    uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + n - 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + n - 8, &b, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t a, b;
    std::memcpy(&a, src, 4);
    std::memcpy(&b, src + n - 4, 4);
    std::memcpy(dst, &a, 4);
    std::memcpy(dst + n - 4, &b, 4);
  } else if (n > 0 && n < 4) {
    uint8_t a = src[0], b = src[n / 2], c = src[n - 1];
    dst[0] = a;
    dst[n / 2] = b;
    dst[n - 1] = c;
  } else if (n > 16) {
    std::memmove(dst, src, n);
  }
}
#pragma GCC diagnostic pop

// Copies n bytes from the partition or from outside onto the stack.
inline void pushBytes(Machine& m, const uint8_t* src, uint16_t n) {
  if (static_cast<uint32_t>(m.vsp) + n > m.msp) raise(m, kErrStack);
  copyBytes(m.mem + m.vsp, src, n);
  m.vsp += n;
}

inline uint8_t popByte(Machine& m) { return m.mem[--m.vsp]; }

inline uint8_t topType(const Machine& m) { return m.mem[static_cast<uint16_t>(m.vsp - 1)]; }
inline uint8_t topLen(const Machine& m) { return m.mem[static_cast<uint16_t>(m.vsp - 2)]; }

// Offset of the first data byte of the top value.
uint16_t topStart(Machine& m);

// Pushes a string value (characters, length, type 3).
inline void pushString(Machine& m, const uint8_t* s, uint8_t len) {
  pushBytes(m, s, len);
  pushLenType(m, len, kTypeString);
}
void pushCString(Machine& m, const char* s);

// The four data bytes of a binary integer are its two 16-bit words, high
// word first, each low byte first: read as one little-endian 32-bit word
// that is the value with its halves swapped.
inline uint32_t swapHalves(uint32_t u) { return (u >> 16) | (u << 16); }

// Reads a binary integer kept in the four-byte order above.
inline int32_t readBinary(const uint8_t* p) {
  return static_cast<int32_t>(swapHalves(load32(p)));
}
inline void writeBinary(uint8_t* p, int32_t v) {
  store32(p, swapHalves(static_cast<uint32_t>(v)));
}

// Writes a binary integer (type 4) at the stack top; the caller has checked
// the room for its five bytes.
inline void putBinary(Machine& m, int32_t v) {
  TESSERA_ASSERT(static_cast<uint32_t>(m.vsp) + 5 <= m.msp);
  uint8_t* p = m.mem + m.vsp;
  writeBinary(p, v);
  p[4] = kTypeBinary;
  m.vsp = static_cast<uint16_t>(m.vsp + 5);
}

// Pushes a binary integer (type 4).
inline void pushBinary(Machine& m, int32_t v) {
  if (static_cast<uint32_t>(m.vsp) + 5 > m.msp) raise(m, kErrStack);
  putBinary(m, v);
}

// Pops a binary integer (the top value must be type 4).
inline int32_t popBinary(Machine& m) {
  m.vsp -= 5;
  return readBinary(m.mem + m.vsp);
}

// Removes the top value whatever its type.
inline void dropValue(Machine& m) { m.vsp = topStart(m); }

// Pushes a stored value record; a type outside 1..5, a type-1 length of 0 or
// a decimal length outside 4..17 is error 32.
void pushStored(Machine& m, const uint8_t* rec);
// Writes the value of a stored binary integer at `at`, which becomes the
// stack top past it; the caller has checked the room for its five bytes.
[[gnu::always_inline]] inline void putBinaryRecord(Machine& m, const uint8_t* rec, uint16_t at) {
  TESSERA_ASSERT(static_cast<uint32_t>(at) + 5 <= m.msp);
  uint8_t* p = m.mem + at;
  std::memcpy(p, rec + 1, 4);
  p[4] = kTypeBinary;
  m.vsp = static_cast<uint16_t>(at + 5);
}

// Writes the value of a stored decimal of `len` data bytes (4..16) at `at`,
// which becomes the stack top past it; the caller has checked the room for
// its data, length and type.
[[gnu::always_inline]] inline void putDecimalRecord(Machine& m, const uint8_t* rec, uint16_t at, uint8_t len) {
  TESSERA_ASSERT(len >= 4 && len <= 16 && static_cast<uint32_t>(at) + len + 2 <= m.msp);
  uint8_t* p = m.mem + at;
  // Two words that overlap as needed: nothing past the data is touched.
  if (len >= 8) {
    uint64_t a = load64(rec + 2), b = load64(rec + 2 + len - 8);
    store64(p, a);
    store64(p + len - 8, b);
  } else {
    uint32_t a = load32(rec + 2), b = load32(rec + 2 + len - 4);
    store32(p, a);
    store32(p + len - 4, b);
  }
  p[len] = len;
  p[len + 1] = kTypeDecimal;
  m.vsp = static_cast<uint16_t>(at + len + 2);
}

// Bytes at the stack top that any value putNumberRecord writes fits in.
constexpr uint16_t kNumberRecordRoom = 18;

// Writes the value of a stored record at `at` when it is a number as
// arithmetic leaves them, a binary integer or a decimal of 4..16 data
// bytes; false, with nothing written, for any other record.  The caller
// has checked kNumberRecordRoom bytes at `at`.
[[gnu::always_inline]] inline bool putNumberRecord(Machine& m, const uint8_t* rec, uint16_t at) {
  if (rec[0] == kTypeBinary) {
    putBinaryRecord(m, rec, at);
    return true;
  }
  uint8_t len = rec[1];
  if (rec[0] != kTypeDecimal || len < 4 || len > 16) return false;
  putDecimalRecord(m, rec, at, len);
  return true;
}

// The same, but the value is written at `at` and becomes the top there, with
// the stack check of a push made `reserve` bytes above `at`.
void pushStoredSlow(Machine& m, const uint8_t* rec, uint16_t at, uint16_t reserve);
inline void pushStoredAt(Machine& m, const uint8_t* rec, uint16_t at, uint16_t reserve) {
  if (rec[0] == kTypeDecimal) {
    uint8_t len = rec[1];
    if (len >= 4 && len <= 16 && static_cast<uint32_t>(at) + reserve + len + 2 <= m.msp) {
      putDecimalRecord(m, rec, at, len);
      return;
    }
  }
  if (rec[0] != kTypeBinary) {
    pushStoredSlow(m, rec, at, reserve);
    return;
  }
  if (static_cast<uint32_t>(at) + reserve + 5 > m.msp) raise(m, kErrStack);
  putBinaryRecord(m, rec, at);
}

// Size in bytes of a stored value record.
uint16_t storedSize(Machine& m, const uint8_t* rec);

// Moves `count` bytes from src down to dst (dst < src); the end of the copy
// becomes the new top.
inline void moveDown(Machine& m, uint16_t src, uint16_t dst, uint16_t count) {
  copyBytes(m.mem + dst, m.mem + src, count);
  m.vsp = static_cast<uint16_t>(dst + count);
}

// Moves `count` bytes from src up to dst (dst > src); new top = dst + count.
inline void openGap(Machine& m, uint16_t src, uint16_t dst, uint16_t count) {
  if (static_cast<uint32_t>(dst) + count > m.msp) raise(m, kErrStack);
  std::memmove(m.mem + dst, m.mem + src, count);
  m.vsp = static_cast<uint16_t>(dst + count);
  checkHeadroom(m);
}

// Pushes a binary integer as integer text (type 2).
void pushIntText(Machine& m, int32_t v);

// Pops a text of an optional "-" and digits and yields its value; error 2
// outside the signed 32-bit range.  `-` alone gives 0.
int32_t popIntText(Machine& m);

// Reads n characters of an optional "-" and digits as a binary integer;
// error 2 outside the signed 32-bit range.  Nothing or "-" alone gives 0.
int32_t parseIntText(Machine& m, const uint8_t* p, uint8_t n);

// Pushes a counted string (length byte, characters) as a string (type 3).
void pushCounted(Machine& m, const uint8_t* cs);
// Pops the text on top of the stack into `out` as a counted string.
void popCounted(Machine& m, uint8_t* out);

// Pushes 0..255 or 0..65535 as a string of digits without leading zeros.
void pushByteText(Machine& m, uint8_t v);
void pushWordText(Machine& m, uint16_t v);
// Pops a text of one to three digits and yields its value; m.match is 1 on
// success, 0 when the text is empty, longer than three digits or above 255.
uint8_t popSmallText(Machine& m);

// Accounts one nested call of the interpreter's own (parse step, DO, XECUTE,
// FOR body) on the machine stack; error 1 when the stacks would meet.
class Nest {
 public:
  explicit Nest(Machine& m, uint16_t cost = 24) : m_(m), saved_(m.msp) {
    if (static_cast<int>(m.msp) - cost - kHeadroom < static_cast<int>(m.vsp)) raise(m, kErrStack);
    m.msp = static_cast<uint16_t>(m.msp - cost);
  }
  ~Nest() { m_.msp = saved_; }
  Nest(const Nest&) = delete;
  Nest& operator=(const Nest&) = delete;

 private:
  Machine& m_;
  uint16_t saved_;
};

}  // namespace tessera
