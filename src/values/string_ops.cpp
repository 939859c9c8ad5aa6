// Concatenation and the string comparisons, done in place on the stack.
#include "values/string_ops.h"

#include <cstring>

#include "base/char_class.h"
#include "base/errors.h"
#include "base/partition.h"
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


// Characters of the plain string literal whose text starts at `from` (past
// its opening quote): up to a closing quote that another quote does not
// follow, every character one a literal may hold, at most 255 of them and
// all inside the array; -1 for any other literal.
int plainLiteralLength(const Machine& m, uint16_t from) {
  int n = 0;
  for (;;) {
    uint8_t c = m.mem[static_cast<uint16_t>(from + n)];
    if (c == '"') break;
    uint8_t cls = kCharClass[c];
    if (cls < kClsLower || cls > kClsRBrace || n == 255) return -1;
    ++n;
  }
  if (static_cast<uint32_t>(from + n) >= kPartitionArray) return -1;
  if (m.mem[static_cast<uint16_t>(from + n + 1)] == '"') return -1;
  return n;
}

// The comparison `base` (= [ or ]) of the texts a and b.
inline bool compareTexts(Machine& m, uint8_t base, const uint8_t* a, int la, const uint8_t* b, int lb) {
  if (base == kClsEqual) return la == lb && std::memcmp(a, b, static_cast<size_t>(la)) == 0;
  if (base == kClsLBracket) return contains(a, la, b, lb);
  if (base == kClsRBracket) return follows(a, la, b, lb);
  raise(m, kErrType);
}

}  // namespace

bool textComparison(Machine& m, uint8_t base, const uint8_t* a, int la, const uint8_t* b, int lb) {
  return compareTexts(m, base, a, la, b, lb);
}

// Out of line, so that the evaluator's numeric operators stay as lean.
[[gnu::noinline]] bool compareWithLiteral(Machine& m, uint8_t op) {
  uint8_t base = op >= kNegated ? static_cast<uint8_t>(op - kNegated) : op;
  if (base != kClsEqual && base != kClsLBracket && base != kClsRBracket) return false;
  if (m.mem[static_cast<uint16_t>(m.tp + 1)] != '"') return false;
  uint16_t from = static_cast<uint16_t>(m.tp + 2);
  int n = plainLiteralLength(m, from);
  // With this much room no push on the general way can fail.
  if (n < 0 || static_cast<int>(m.msp) - static_cast<int>(m.vsp) < n + 16) return false;
  uint8_t llen = topLen(m);
  uint16_t lstart = static_cast<uint16_t>(m.vsp - 2 - llen);
  bool r = compareTexts(m, base, m.mem + lstart, llen, m.mem + from, n);
  if (op >= kNegated) r = !r;
  m.tp = static_cast<uint16_t>(from + n + 1);
  rescan(m);
  // The result, a binary integer, in place of the left text (room sure).
  writeBinary(m.mem + lstart, r ? 1 : 0);
  m.mem[static_cast<uint16_t>(lstart + 4)] = kTypeBinary;
  m.vsp = static_cast<uint16_t>(lstart + 5);
  return true;
}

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
  bool r = compareTexts(m, base, m.mem + lstart, llen, m.mem + rstart, rlen);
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
