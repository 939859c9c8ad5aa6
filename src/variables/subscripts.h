// Encoded subscripts and the collation of keys.
//
// A subscript value is taken as text and classified:
//   canonic number: "0", or an optional "-", an integer part of 1..12 digits
//     not starting with "0" (or empty), then optionally "." and at least one
//     digit not ending in "0" (an empty integer part needs the fraction);
//   anything else is a string (-0, 01, 1., 1.50, -, --1, 1E2, 13 digits...).
// Encoding:
//   0                   0F "0"
//   positive, n integer digits (n = 0 below 1)
//                       (16 + n) then the text unchanged           (10..1C)
//   negative, n integer digits
//                       (14 - n) then the text without "-", each digit d
//                       as 9 - d, "." kept, the last byte plus one (0E..02)
//   string              its characters unchanged; every one at least 32
// Examples: 1 = 11 31; 10 = 12 31 30; .5 = 10 2E 35; -1 = 0D 39;
// -1.5 = 0D 38 2E 35; -10 = 0C 38 3A; -.5 = 0E 2E 35.
//
// Collation: components (the name, then each subscript) compare as unsigned
// byte strings, a proper prefix first; a key that runs out of components
// first sorts first, so a node sorts right before its descendants.  Every
// exponent byte is below 32 and every string character 32 or more, so all
// numbers come first in numeric order, then all strings in code order.
//
// A key is laid out as in a variable reference (variables/reference.h):
// subscript count, name length, name, then per subscript its length byte and
// encoded bytes.  The name length's top bit (a global in a SET target list)
// is ignored here.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/partition.h"
#include "values/value_stack.h"

namespace tessera {

struct Machine;

constexpr uint8_t kExpZero = 0x0F;
constexpr uint8_t kMaxIntDigits = 12;

// True when `len` characters at s form a canonic number.
bool isCanonicNumber(const uint8_t* s, uint16_t len);

// Encodes a subscript's text into `out` (room for 256 bytes) and returns the
// encoded length.  Error 47 for a character below 32 in a string, and for
// the empty string unless `allowEmpty`; error 15 when the encoding would not
// fit in a length byte.
uint8_t encodeSubscript(Machine& m, const uint8_t* text, uint8_t len, uint8_t* out, bool allowEmpty);

// Encodes a binary integer as its text would be encoded; returns the length.
uint8_t encodeInteger(int32_t v, uint8_t* out);

// True when a stored value record holds text or a binary integer that
// encodeStored takes (a decimal, or a record unfit to be pushed, is not).
inline bool storedEncodable(const uint8_t* rec) {
  uint8_t t = rec[0];
  return t == kTypeBinary || t == kTypeString || t == kTypeIntText || (t == kTypeNumText && rec[1] != 0);
}

// Encodes the value of such a record (in the partition) into `out` (room
// for 256 bytes) as encodeSubscript encodes its text, with the same errors;
// returns the encoded length.
uint8_t encodeStored(Machine& m, const uint8_t* rec, uint8_t* out, bool allowEmpty);

// Encodes a text of 1..8 characters that is a positive integer (digits, no
// leading zero), with eight bytes readable from `text` and room for nine at
// `out`: the digits tested and copied a word at a time, the bytes past the
// encoding spoilt.  Returns the encoded length, or 0 for any other text.
inline uint8_t encodePositiveDigits(const uint8_t* text, uint8_t len, uint8_t* out) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  uint64_t x;
  std::memcpy(&x, text, 8);
  uint64_t low = x & ~kHigh;
  // Bit 7 of a byte ends up set for a byte of 0x80 or more (x), below "0"
  // (not reaching 0x80 with 0x50 added) or above "9" (reaching it with 0x46).
  uint64_t bad = (x | ~(low + kOnes * 0x50) | (low + kOnes * 0x46)) & kHigh;
  if ((bad & (~0ULL >> (8 * (8 - len)))) != 0 || text[0] == '0') return 0;
  out[0] = static_cast<uint8_t>(16 + len);
  std::memcpy(out + 1, &x, 8);
  return static_cast<uint8_t>(len + 1);
}

// encodeStored, with a short positive integer kept as text (the commonest
// subscript read from a variable) encoded inline.
inline uint8_t encodeStoredInline(Machine& m, const uint8_t* rec, uint8_t* out, bool allowEmpty) {
  uint8_t t = rec[0];
  if (t == kTypeString || t == kTypeIntText) {
    uint8_t len = rec[1];
    if (len - 1u < 8 && rec + 10 <= m.mem + kPartitionArray) {
      if (uint8_t n = encodePositiveDigits(rec + 2, len, out)) return n;
    }
  }
  return encodeStored(m, rec, out, allowEmpty);
}

// Decodes an encoded subscript into `out` (room for 2 * 255 + 2 bytes) and
// returns the text length.  With `quote` a string comes in double quotes with
// inner quotes doubled.
uint16_t decodeSubscript(const uint8_t* enc, uint8_t len, uint8_t* out, bool quote);

// Pushes the text of the encoded subscript whose length byte is at `sub` as
// a string; error 11 beyond 255 characters.
void pushDecodedSubscript(Machine& m, uint16_t sub, bool quote);

// Compares two byte strings by collation: negative, zero or positive.
int compareComponent(const uint8_t* a, uint8_t la, const uint8_t* b, uint8_t lb);

// Compares two subscript lists (each subscript: length byte, bytes).
int compareSubscripts(const uint8_t* a, uint16_t na, const uint8_t* b, uint16_t nb);

// Compares two keys, given their name length bytes and subscript counts.
int compareKeys(const uint8_t* a, uint16_t countA, const uint8_t* b, uint16_t countB);

// The position just after `n` subscripts starting at `subs`.
const uint8_t* skipSubscripts(const uint8_t* subs, uint16_t n);

// Bytes of a key from its name length byte through its last subscript.
uint16_t keyBodySize(const uint8_t* nameLen, uint16_t count);

}  // namespace tessera
