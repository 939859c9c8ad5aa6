// Names without subscripts: the key the reference parser builds for a
// name (subscript count 0, the length of the name as kept, at most 8
// characters, the characters), written by one builder for the parser, the
// plain local operand and the SET targets.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/assert.h"
#include "base/bytes.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "base/partition.h"
#include "variables/symbols.h"

namespace tessera {

// Characters of the local name at the text pointer, which starts with a
// letter or "%"; 0 when the name has subscripts or an argument indirection
// frame waits for it (the reference parser handles those).
inline int simpleNameLength(const Machine& m) {
  if (m.tp == m.curLine && m.frameCount > 0 && m.indKind == 1 && m.context == kCtxIndirect) return 0;
  const uint8_t* t = m.mem + m.tp;
  int n = 1;
  for (;;) {
    uint8_t c = kCharClass[t[n]];
    if (c != kClsLower && c != kClsUpper && c != kClsDigit) break;
    ++n;
  }
  return t[n] == '(' ? 0 : n;
}

// Writes the head of a reference for the n-character name at `t` at `key`:
// subscript count 0, the length as kept (at most 8) and the characters
// kept; returns its size.  Where the machine stack leaves room for ten
// bytes and the text for eight, the characters go as one word, the bytes
// past the name landing in free stack.  The caller has checked the room
// for the head itself.
inline uint16_t putNameKey(Machine& m, uint16_t key, const uint8_t* t, uint16_t n) {
  uint8_t kept = static_cast<uint8_t>(n < 8 ? n : 8);
  TESSERA_ASSERT(static_cast<uint32_t>(key) + 2 + kept <= m.msp);
  uint8_t* k = m.mem + key;
  k[0] = 0;
  k[1] = kept;
  if (static_cast<uint32_t>(key) + 10 <= m.msp && t <= m.mem + kPartitionArray - 8) {
    store64(k + 2, load64(t));
  } else {
    for (int i = 0; i < kept; ++i) k[2 + i] = t[i];
  }
  return static_cast<uint16_t>(2 + kept);
}

// Writes the key of the `n`-character name at the text pointer at `key`
// and moves the text pointer past it; returns the key's size.  Error 1
// (with the text pointer past the name, as the reference parser leaves it)
// when the key and `extra` bytes more would not fit below the machine stack.
inline uint16_t takeSimpleName(Machine& m, int n, uint16_t key, uint16_t extra) {
  uint8_t kept = static_cast<uint8_t>(n < 8 ? n : 8);
  const uint8_t* t = m.mem + m.tp;
  m.tp = static_cast<uint16_t>(m.tp + n);
  m.cc = kCharClass[m.mem[m.tp]];
  if (static_cast<uint32_t>(key) + 2 + kept + extra > m.msp) raise(m, kErrStack);
  return putNameKey(m, key, t, static_cast<uint16_t>(n));
}

// True when the name hint remembers the node of the plain local named by
// the n characters at `t` (at most six, eight readable from `t`); *loc is
// then its entry, whose value record starts n + 4 bytes on.
inline bool rememberedPlainLocal(Machine& m, const uint8_t* t, unsigned n, uint16_t* loc) {
  TESSERA_ASSERT(n >= 1 && n <= 6);
  return symRememberedEntry(m, nameWordOfText(load64(t), n), nameWordMask(n), loc);
}

}  // namespace tessera
