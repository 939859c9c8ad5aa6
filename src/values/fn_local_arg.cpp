// A string function's argument that is one plain local name.  The value is
// found as the evaluator's operand finds it: the key is written at the
// stack top, within the nesting account an expression takes, and every
// stack check and error falls where it falls there.  A text value is not
// copied: its characters are read from the variable's record, and the
// stack top is moved to where the value, made a string, would end.  Any
// other text argument is read here too, out of the handlers' way.
#include "decimal/conversions.h"
#include "values/fn_args.h"
#include "variables/symbols.h"

namespace tessera {

namespace {

// Writes the key of the `n`-character name at `t` at `key` (subscript
// count 0, the kept length, the characters); its size.  The headroom the
// nesting account leaves holds it and the word copy's spill.
uint16_t writeKey(Machine& m, const uint8_t* t, int n, uint16_t key, uint16_t tp) {
  uint8_t kept = static_cast<uint8_t>(n < 8 ? n : 8);
  uint8_t* k = m.mem + key;
  k[0] = 0;
  k[1] = kept;
  if (tp <= kPartitionArray - 8) {
    std::memcpy(k + 2, t, 8);
  } else {
    for (int i = 0; i < kept; ++i) k[2 + i] = t[i];
  }
  return static_cast<uint16_t>(2 + kept);
}

// Pushes a value that is not text (or a damaged record) as the evaluator
// does (pushStoredAt), then makes it text.
void pushOther(Machine& m, const uint8_t* rec, uint16_t key, uint16_t keyLen, ArgText& out) {
  {
    Nest nest(m, kExpressionNest);
    uint16_t reserve = static_cast<uint16_t>(keyLen + 2);
    if (rec[0] != kTypeBinary) {
      pushStoredSlow(m, rec, key, reserve);
    } else {
      if (static_cast<uint32_t>(key) + reserve + 5 > m.msp) raise(m, kErrStack);
      std::memcpy(m.mem + key, rec + 1, 4);
      m.mem[static_cast<uint16_t>(key + 4)] = kTypeBinary;
      m.vsp = static_cast<uint16_t>(key + 5);
    }
  }
  m.match = 1;
  toString(m);
  TopText top = topText(m);
  out = {top.start, top.start, top.len};
}

}  // namespace

bool localTextArg(Machine& m, RecordTextArgs& h, ArgText& out) {
  int n = wholeLocalName(m);
  if (n == 0) return false;
  uint16_t key = m.vsp;
  uint16_t tp = m.tp;
  // The expression's nesting account; what it leaves above the stack top
  // (kHeadroom bytes) holds the key and an empty value, so only a value's
  // own push can fail below.
  uint32_t limit = static_cast<uint32_t>(m.msp) - kExpressionNest;
  if (static_cast<int>(m.msp) - kExpressionNest - kHeadroom < static_cast<int>(key)) raise(m, kErrStack);
  uint16_t keyLen = writeKey(m, m.mem + tp, n, key, tp);
  tp = static_cast<uint16_t>(tp + n);
  m.tp = tp;
  m.cc = kCharClass[m.mem[tp]];
  m.match = 1;
  bool found;
  uint16_t slot = symFind(m, key, &found);
  if (!found) {
    if (!m.undefinedReadsEmpty) raise(m, kErrUndefLocal);
    m.mem[key] = 0;
    m.mem[static_cast<uint16_t>(key + 1)] = kTypeString;
    m.vsp = static_cast<uint16_t>(key + 2);
    out = {key, key, 0};
    return true;
  }
  const uint8_t* rec = m.mem + symFoundValue(m, slot, keyLen);
  uint8_t type = rec[0];
  if (type < kTypeNumText || type > kTypeString) {
    pushOther(m, rec, key, keyLen, out);
    return true;
  }
  // The checks of the push, in its order.
  uint8_t len = rec[1];
  if (type == kTypeNumText && len == 0) raise(m, kErrType);
  if (static_cast<uint32_t>(key) + keyLen + 2 + len + 2 > limit) raise(m, kErrStack);
  // A numeric text record counts its fraction-digit byte too.
  if (type == kTypeNumText) --len;
  uint8_t* v = m.mem + key;
  v[len] = len;
  v[len + 1] = kTypeString;
  m.vsp = static_cast<uint16_t>(key + len + 2);
  out = {key, static_cast<uint16_t>(rec + 2 - m.mem), len};
  h.held[h.count++] = &out;
  return true;
}

[[gnu::noinline]] void otherTextArg(Machine& m, RecordTextArgs& h, ArgText& out) {
  if (!literalArg(m)) {
    h.settle(m);
    evalString(m);
    if (m.skip) return;
  }
  TopText top = topText(m);
  out = {top.start, top.start, top.len};
}

}  // namespace tessera
