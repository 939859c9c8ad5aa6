// Parsing variable references from the text onto the value stack.
#include "variables/reference.h"

#include "core/args.h"
#include "core/char_class.h"
#include "core/errors.h"
#include "core/partition.h"
#include "decimal/conversions.h"
#include "values/eval.h"
#include "values/value_stack.h"
#include "variables/subscripts.h"

namespace tessera {

namespace {

constexpr uint8_t kMaxName = 8;

// The reference being built.
struct Builder {
  uint16_t start;  // its count byte
  bool global;
  bool skip;
};

inline bool startsName(uint8_t cc) { return isLetterClass(cc) || cc == kClsPercent; }
inline bool continuesName(uint8_t cc) { return isLetterClass(cc) || cc == kClsDigit; }

// Reads a name at the text pointer and pushes the head of a reference: a
// zero subscript count, the length and the first 8 characters.
void readName(Machine& m, const Builder& b) {
  const uint8_t* t = m.mem + m.tp;
  uint16_t n = 1;
  while (continuesName(kCharClass[t[n]])) ++n;
  uint8_t kept = static_cast<uint8_t>(n < kMaxName ? n : kMaxName);
  m.tp = static_cast<uint16_t>(m.tp + n);
  rescan(m);
  if (b.skip) return;
  if (static_cast<uint32_t>(m.vsp) + 2 + kept > m.msp) raise(m, kErrStack);
  uint8_t* o = m.mem + m.vsp;
  o[0] = 0;
  o[1] = kept;
  for (uint8_t i = 0; i < kept; ++i) o[2 + i] = t[i];
  m.vsp = static_cast<uint16_t>(m.vsp + 2 + kept);
}

// The name part: a local name, "^" and a name, or "^(" (naked).  Returns the
// kind, or 0 when no name starts here.
uint8_t readHead(Machine& m, Builder& b, uint8_t options, bool indirect) {
  if (m.cc == kClsCaret) {
    if (options & kParseNameOnly) raise(m, kErrName);
    advance(m);
    b.global = true;
    if (m.cc == kClsLParen) {
      if (options & kParseLockName) raise(m, kErrNaked);
      if (!b.skip) {
        pushByte(m, 0);
        pushByte(m, 0);
      }
      return kRefGlobal;
    }
    if (!startsName(m.cc)) raise(m, kErrName);
    readName(m, b);
    return kRefGlobal;
  }
  if (!startsName(m.cc)) {
    if (indirect) raise(m, kErrName);
    return 0;
  }
  readName(m, b);
  return kRefLocal;
}

// Converts the value on top (starting at `end`, the reference's end) to a
// subscript and appends it to the reference.
void appendSubscript(Machine& m, const Builder& b, uint16_t end) {
  toString(m);
  uint16_t text = topStart(m);
  uint8_t enc[256];
  uint8_t n = encodeSubscript(m, m.mem + text, topLen(m), enc, m.sym.emptySubscripts != 0);
  m.vsp = end;
  if (m.mem[b.start] == 255) raise(m, kErrKeyLong);
  if (!b.global && end - b.start + 1 + n > kMaxLocalKey) raise(m, kErrKeyLong);
  pushByte(m, n);
  pushBytes(m, enc, n);
  ++m.mem[b.start];
}

// With the text pointer on "(": reads the subscripts through ")".
void readSubscripts(Machine& m, const Builder& b) {
  advance(m);
  for (;;) {
    Nest nest(m);
    uint16_t end = m.vsp;
    evaluate(m);
    if (!b.skip) appendSubscript(m, b, end);
    if (m.cc == kClsComma) {
      advance(m);
      continue;
    }
    if (m.cc != kClsRParen) raise(m, kErrParen);
    advance(m);
    return;
  }
}

// "@(" after an indirect name continues the reference; "@" alone is error 24.
void subscriptIndirection(Machine& m, const Builder& b) {
  if (m.cc != kClsAt) return;
  if (m.mem[static_cast<uint16_t>(m.tp + 1)] != '(') raise(m, kErrIndirection);
  advance(m);
  readSubscripts(m, b);
}

// Ends the name indirections opened for this reference (the frames above
// `base`), taking subscript indirection after each.
void endIndirection(Machine& m, Builder& b, uint16_t base) {
  while (m.frameCount > base) {
    uint16_t len = static_cast<uint16_t>(m.vsp - b.start);
    nameIndirectionEnd(m, false);
    if (!b.skip) b.start = static_cast<uint16_t>(m.vsp - len);
    subscriptIndirection(m, b);
  }
}

}  // namespace

uint8_t parseRef(Machine& m, uint8_t options) {
  Builder b{m.vsp, false, m.skip != 0};
  // A name indirection opened by the argument helper for this reference
  // leaves the text pointer at the start of its text.
  uint16_t base = m.frameCount;
  if (base > 0 && m.indKind == 1 && m.context == kCtxIndirect && m.tp == m.curLine) --base;
  uint8_t kind = kRefLocal;
  if (m.cc == kClsAt && !nameIndirectionStart(m)) {
    subscriptIndirection(m, b);  // skip mode: the indirect name was passed over
  } else {
    b.start = m.vsp;
    kind = readHead(m, b, options, m.frameCount > base);
    m.match = kind != 0;
    if (kind == 0) return 0;
    if (m.cc == kClsLParen) {
      if (options & kParseNameOnly) raise(m, kErrName);
      readSubscripts(m, b);
    }
  }
  if (m.frameCount > base) endIndirection(m, b, base);
  if (!b.skip) {
    uint16_t len = static_cast<uint16_t>(m.vsp - b.start);
    if (static_cast<uint32_t>(m.vsp) + 2 > m.msp) raise(m, kErrStack);
    m.setWord(m.vsp, len);
    m.vsp = static_cast<uint16_t>(m.vsp + 2);
  }
  return kind;
}

uint8_t parseReference(Machine& m, uint8_t options) {
  uint8_t kind = parseRef(m, options);
  if (kind == 0) raise(m, kErrName);
  if (!m.skip) pushByte(m, kind);
  return kind;
}

uint16_t refStartBelow(const Machine& m, uint16_t end) {
  return static_cast<uint16_t>(end - 2 - m.word(static_cast<uint16_t>(end - 2)));
}

}  // namespace tessera
