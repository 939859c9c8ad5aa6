// Resolving global keys through the naked indicator.
#include "variables/naked.h"

#include <cstring>

#include "base/errors.h"
#include "variables/subscripts.h"

namespace tessera {

namespace {

constexpr uint16_t kLastPos = kNakedBuf;
constexpr uint16_t kLastSize = kNakedBuf + 1;

// Appends `n` subscripts to the naked indicator whose end is `pos` and whose
// key size is `size`, checking the key size limit before each.
void appendSubscripts(Machine& m, const uint8_t* subs, uint16_t n, uint16_t pos, uint16_t size) {
  for (uint16_t i = 0; i < n; ++i) {
    uint16_t len = subs[0];
    // Rewritten on each pass, so after the loop both bytes describe the last subscript, the one a
    // later ^(...) replaces.
    m.mem[kLastPos] = static_cast<uint8_t>(pos - kNakedBuf);
    m.mem[kLastSize] = static_cast<uint8_t>(size);
    size = static_cast<uint16_t>(size + len + 1);
    // Tested before the copy, so a subscript that takes the key past the limit is never written.
    if (size > kMaxGlobalKey) raise(m, kErrKeyLong);
    std::memmove(m.mem + pos, subs, len + 1);
    pos = static_cast<uint16_t>(pos + len + 1);
    subs += len + 1;
    ++m.mem[kNakedKey];
    m.nakedLen = static_cast<uint8_t>(pos - kNakedKey);
  }
}

// A full reference whose key is within the size limit becomes the naked
// indicator in one copy, leaving what appending its subscripts one by one
// leaves; false, with nothing changed, for a key over the limit.
bool copyWholeKey(Machine& m, uint16_t ref, const uint8_t* subs, uint8_t count) {
  const uint8_t* key = m.mem + ref;
  uint16_t size = 3, lastSize = 3;
  const uint8_t* last = subs;
  for (uint8_t i = 0; i < count; ++i) {
    last = subs;
    lastSize = size;
    size = static_cast<uint16_t>(size + subs[0] + 1);
    subs += subs[0] + 1;
  }
  if (size > kMaxGlobalKey) return false;
  uint16_t total = static_cast<uint16_t>(subs - key);
  std::memmove(m.mem + kNakedKey + 1, key + 1, total - 1u);
  m.mem[kNakedKey] = count;
  m.mem[kLastPos] = static_cast<uint8_t>(kNakedKey + (last - key) - kNakedBuf);
  m.mem[kLastSize] = static_cast<uint8_t>(lastSize);
  m.nakedLen = static_cast<uint8_t>(total);
  return true;
}

}  // namespace

uint16_t resolveGlobalKey(Machine& m, uint16_t ref) {
  uint8_t count = m.mem[ref];
  uint8_t nameLen = m.mem[static_cast<uint16_t>(ref + 1)];
  const uint8_t* subs = m.mem + static_cast<uint16_t>(ref + 2 + nameLen);
  if (nameLen > 0) {
    if (count == 0) return ref;
    if (copyWholeKey(m, ref, subs, count)) return kNakedKey;
    m.mem[kNakedKey] = 0;
    std::memmove(m.mem + kNakedKey + 1, m.mem + static_cast<uint16_t>(ref + 1), nameLen + 1u);
    uint16_t pos = static_cast<uint16_t>(kNakedKey + 2 + nameLen);
    m.nakedLen = static_cast<uint8_t>(pos - kNakedKey);
    appendSubscripts(m, subs, count, pos, 3);
    return kNakedKey;
  }
  if (m.nakedLen == 0 || m.mem[kNakedKey] == 0) raise(m, kErrNaked);
  uint16_t pos = static_cast<uint16_t>(kNakedBuf + m.mem[kLastPos]);
  uint16_t size = m.mem[kLastSize];
  --m.mem[kNakedKey];
  m.nakedLen = static_cast<uint8_t>(pos - kNakedKey);
  appendSubscripts(m, subs, count, pos, size);
  return kNakedKey;
}

uint16_t globalKeySize(const Machine& m, uint16_t key) {
  const uint8_t* p = m.mem + key;
  uint16_t body = keyBodySize(p + 1, p[0]);
  // Removes the name and its length byte from the body: a one-letter name with one subscript of 2
  // encoded bytes gives 3 + 5 - 1 - 1 = 6.
  return static_cast<uint16_t>(3 + body - 1 - (p[1] & 0x7F));
}

}  // namespace tessera
