// The text of a global reference, as $ZORDER returns it.
#include <cstring>

#include "base/errors.h"
#include "base/partition.h"
#include "variables/reference.h"
#include "variables/subscripts.h"

namespace tessera {

namespace {

// Appends `n` bytes to the text being built; error 11 beyond 255.
void put(Machine& m, uint8_t* out, uint16_t* len, const uint8_t* s, uint16_t n) {
  if (*len + n > 255) raise(m, kErrTooLong);
  std::memcpy(out + *len, s, n);
  *len = static_cast<uint16_t>(*len + n);
}

void putChar(Machine& m, uint8_t* out, uint16_t* len, uint8_t c) { put(m, out, len, &c, 1); }

}  // namespace

uint8_t formatGlobalReference(Machine& m, const uint8_t* name, uint8_t nameLen, const uint8_t* subs,
                              uint16_t count, uint8_t* out) {
  uint8_t piece[2 * 255 + 2];
  uint16_t len = 0;
  putChar(m, out, &len, '^');
  put(m, out, &len, name, nameLen);
  for (uint16_t i = 0; i < count; ++i) {
    putChar(m, out, &len, i ? ',' : '(');
    put(m, out, &len, piece, decodeSubscript(subs + 1, subs[0], piece, true));
    subs += 1 + subs[0];
  }
  if (count) putChar(m, out, &len, ')');
  return static_cast<uint8_t>(len);
}

}  // namespace tessera
