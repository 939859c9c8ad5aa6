// Concatenation and the string comparisons, done in place on the stack.
#include "values/string_ops.h"

#include "core/char_class.h"
#include "core/errors.h"
#include "core/partition.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

bool contains(const uint8_t* a, int la, const uint8_t* b, int lb) {
  if (lb == 0) return true;
  for (int i = 0; i + lb <= la; ++i) {
    if (a[i] == b[0] && std::memcmp(a + i, b, static_cast<size_t>(lb)) == 0) return true;
  }
  return false;
}

bool follows(const uint8_t* a, int la, const uint8_t* b, int lb) {
  int n = la < lb ? la : lb;
  int c = std::memcmp(a, b, static_cast<size_t>(n));
  if (c != 0) return c > 0;
  return la > lb;
}

}  // namespace

void applyStringOp(Machine& m, uint8_t op) {
  uint8_t rlen = topLen(m);
  uint16_t rstart = static_cast<uint16_t>(m.vsp - 2 - rlen);
  uint16_t opPos = static_cast<uint16_t>(rstart - 1);
  uint8_t llen = m.mem[static_cast<uint16_t>(opPos - 2)];
  uint16_t lstart = static_cast<uint16_t>(opPos - 2 - llen);
  uint8_t base = op >= kNegated ? static_cast<uint8_t>(op - kNegated) : op;
  if (base == kClsUnderscore) {
    // The right characters move down over the left text's length and type
    // and the operator; the result ends 3 bytes below the old top.
    unsigned n = llen + rlen;
    if (n > 255) raise(m, kErrTooLong);
    uint16_t end = static_cast<uint16_t>(lstart + n);
    copyBytes(m.mem + lstart + llen, m.mem + rstart, rlen);
    m.mem[end] = static_cast<uint8_t>(n);
    m.mem[static_cast<uint16_t>(end + 1)] = kTypeString;
    m.vsp = static_cast<uint16_t>(end + 2);
    checkOverflow(m);
    return;
  }
  const uint8_t* a = m.mem + lstart;
  const uint8_t* b = m.mem + rstart;
  bool r;
  if (base == kClsEqual) {
    r = llen == rlen && std::memcmp(a, b, llen) == 0;
  } else if (base == kClsLBracket) {
    r = contains(a, llen, b, rlen);
  } else if (base == kClsRBracket) {
    r = follows(a, llen, b, rlen);
  } else {
    raise(m, kErrType);
  }
  if (op >= kNegated) r = !r;
  m.vsp = lstart;
  pushBinary(m, r ? 1 : 0);
}

void negateNumber(Machine& m) {
  if (topType(m) == kTypeBinary) {
    uint16_t p = static_cast<uint16_t>(m.vsp - 5);
    int32_t v = readBinary(m.mem + p);
    writeBinary(m.mem + p, static_cast<int32_t>(0u - static_cast<uint32_t>(v)));
    return;
  }
  if (topType(m) != kTypeDecimal) raise(m, kErrType);
  uint8_t len = topLen(m);
  uint16_t start = static_cast<uint16_t>(m.vsp - 2 - len);
  bool zero = true;
  for (int i = 3; i < len; ++i)
    if (m.mem[static_cast<uint16_t>(start + i)]) zero = false;
  if (!zero) m.mem[static_cast<uint16_t>(start + 2)] ^= 1;
}

}  // namespace tessera
