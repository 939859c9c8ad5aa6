// Matching a local key against the nodes of the symbol table a word of key
// bytes at a time, when the key's length is known (a reference just parsed
// carries it): the checks of a slot that a hint or a neighbour suggests.
// Keys are laid out as in variables/reference.h, node keys as in
// variables/symbols.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/partition.h"
#include "variables/symbols.h"

namespace tessera {

// Eight bytes from p, low byte first.
inline uint64_t keyWord(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Leading bytes that the bodies of the key at `key` and the node key at `ek`
// share, at most n: the bodies run from the name length byte, which is
// compared without its top bit, and past the first byte that differs
// nothing is taken into account.
[[gnu::always_inline]] inline uint16_t sharedBody(const Machine& m, uint16_t key, uint16_t ek, uint16_t n) {
  const uint8_t* a = m.mem + static_cast<uint16_t>(key + 1);
  const uint8_t* b = m.mem + static_cast<uint16_t>(ek + 1);
  if (key < 0xFE00 && ek < 0xFE00 && n <= 0x100) {
    // Eight bytes at a time; the words read past either key stay in the array.
    uint16_t i = 0;
    uint64_t d = (keyWord(a) ^ keyWord(b)) & ~0x80ULL;
    while (d == 0) {
      i = static_cast<uint16_t>(i + 8);
      if (i >= n) return n;
      d = keyWord(a + i) ^ keyWord(b + i);
    }
    uint16_t at = static_cast<uint16_t>(i + __builtin_ctzll(d) / 8);
    return at < n ? at : n;
  }
  if (n == 0 || ((a[0] ^ b[0]) & 0x7F) != 0) return 0;
  uint16_t i = 1;
  while (i < n && m.mem[static_cast<uint16_t>(key + 1 + i)] == m.mem[static_cast<uint16_t>(ek + 1 + i)]) ++i;
  return i;
}

// True when `slot` is a position of the symbol index (not the end).
inline bool inIndex(const Machine& m, uint16_t slot) {
  uint16_t from = m.sym.indexStart;
  return static_cast<uint16_t>(slot - from) < static_cast<uint16_t>(m.routineEndTag - from) &&
         ((slot - from) & 1) == 0;
}

// True when the node in index position `slot` is the node at `key`, a key
// of keyLen bytes (the entry's mark bit aside).
inline bool isNodeAt(const Machine& m, uint16_t slot, uint16_t key, uint16_t keyLen) {
  uint16_t ek = symKey(m, slot);
  if (keyLen <= 8 && key < 0xFF00 && ek < 0xFF00) {
    // The whole key in one word: count, name length (top bits aside) and
    // the bytes after them.
    uint64_t d = (keyWord(m.mem + key) ^ keyWord(m.mem + ek)) & (~0ULL >> (8 * (8 - keyLen))) & ~0x8080ULL;
    return d == 0;
  }
  uint16_t body = static_cast<uint16_t>(keyLen - 1);
  return (m.mem[ek] & ~kMarkBit) == m.mem[key] && sharedBody(m, key, ek, body) == body;
}

// symFind for a key of keyLen bytes, trying the slot `hint` first (the
// key's hint, symHint): the same slot and the same answer.
inline uint16_t findLocal(Machine& m, uint16_t key, uint16_t keyLen, uint16_t hint, bool* found) {
  if (inIndex(m, hint) && isNodeAt(m, hint, key, keyLen)) {
    *found = true;
    return hint;
  }
  return symFind(m, key, found);
}

}  // namespace tessera
