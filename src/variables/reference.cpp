// Parsing variable references from the text onto the value stack.
#include "variables/reference.h"

#include "core/args.h"
#include "base/bytes.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "base/partition.h"
#include "decimal/conversions.h"
#include "values/eval.h"
#include "values/value_stack.h"
#include "variables/simple_name.h"
#include "variables/subscripts.h"
#include "variables/symbols.h"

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

// Length of the name at `t` (its first character already checked).
inline uint16_t nameLength(const uint8_t* t) {
  uint16_t n = 1;
  while (continuesName(kCharClass[t[n]])) ++n;
  return n;
}

// Reads a name at the text pointer and pushes the head of a reference: a
// zero subscript count, the length and the first 8 characters.
[[gnu::always_inline]] inline void readName(Machine& m, const Builder& b) {
  const uint8_t* t = m.mem + m.tp;
  uint16_t n = nameLength(t);
  uint8_t kept = static_cast<uint8_t>(n < kMaxName ? n : kMaxName);
  m.tp = static_cast<uint16_t>(m.tp + n);
  rescan(m);
  if (b.skip) return;
  if (static_cast<uint32_t>(m.vsp) + 2 + kept > m.msp) raise(m, kErrStack);
  m.vsp = static_cast<uint16_t>(m.vsp + putNameKey(m, m.vsp, t, n));
}

// The name part: a local name, "^" and a name, or "^(" (naked).  Returns the
// kind, or 0 when no name starts here.
[[gnu::always_inline]] inline uint8_t readHead(Machine& m, Builder& b, uint8_t options, bool indirect) {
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

// Error 15 when a subscript of n encoded bytes does not fit in the
// reference, which ends at `end`.
inline void checkKeyRoom(Machine& m, const Builder& b, uint16_t end, uint8_t n) {
  if (m.mem[b.start] == 255) raise(m, kErrKeyLong);
  if (!b.global && end - b.start + 1 + n > kMaxLocalKey) raise(m, kErrKeyLong);
}

// Appends an encoded subscript of n bytes to the reference, which ends at
// `end`; the value stack top becomes the reference's new end.
void addEncoded(Machine& m, const Builder& b, uint16_t end, const uint8_t* enc, uint8_t n) {
  m.vsp = end;
  checkKeyRoom(m, b, end, n);
  pushByte(m, n);
  pushBytes(m, enc, n);
  ++m.mem[b.start];
}

// Converts the value on top (starting at `end`, the reference's end) to a
// subscript and appends it to the reference.
void appendSubscript(Machine& m, const Builder& b, uint16_t end) {
  toString(m);
  uint16_t text = topStart(m);
  uint8_t enc[256];
  uint8_t n = encodeSubscript(m, m.mem + text, topLen(m), enc, m.sym.emptySubscripts != 0);
  addEncoded(m, b, end, enc, n);
}

// Stack room below which a subscript is always left to the evaluator: with
// this much, none of the stack checks met on its way can fail.
constexpr int kPlainLocalRoom = 640;

// True when the text pointer is where an argument helper's name indirection
// frame waits for this reference (the general parse must take it).
inline bool indirectionWaits(const Machine& m) {
  return m.frameCount > 0 && m.indKind == 1 && m.context == kCtxIndirect && m.tp == m.curLine;
}

// The stored value record of the local named by the n characters at `t`,
// looked up with its key built at `at` (free stack); null when it is
// undefined or its value is not one encodeStored takes.
[[gnu::always_inline]] inline const uint8_t* plainLocalRecord(Machine& m, const uint8_t* t, uint16_t n, uint16_t at) {
  if (n <= 6 && t <= m.mem + kPartitionArray - 8) {
    // A name of at most six characters whose node the name hint remembers:
    // its entry without a search.
    uint16_t loc;
    if (rememberedPlainLocal(m, t, n, &loc)) {
      const uint8_t* rec = m.mem + static_cast<uint16_t>(loc + 4 + n);
      return storedEncodable(rec) ? rec : nullptr;
    }
  }
  uint16_t keyLen = putNameKey(m, at, t, n);
  bool found;
  uint16_t slot = symFind(m, at, &found);
  if (!found) return nullptr;
  const uint8_t* rec = m.mem + symFoundValue(m, slot, keyLen);
  return storedEncodable(rec) ? rec : nullptr;
}

// Appends the value of a stored record as a subscript to the reference
// being built, which ends at `end`, encoded in place (its length byte at
// `end`, room being sure); the errors of encoding, then error 15.
[[gnu::always_inline]] inline void appendStored(Machine& m, const Builder& b, uint16_t end, const uint8_t* rec) {
  uint8_t len = encodeStoredInline(m, rec, m.mem + end + 1, m.sym.emptySubscripts != 0);
  checkKeyRoom(m, b, end, len);
  m.mem[end] = len;
  m.vsp = static_cast<uint16_t>(end + 1 + len);
  ++m.mem[b.start];
}

// A subscript that is a local name without subscripts right before "," or
// ")": its stored value is encoded straight from the symbol table, with the
// result, the errors and the text position of evaluating the name and
// encoding its text.  False, with nothing consumed, when the evaluator is to
// take it: another form, a name an indirection frame waits for, an
// undefined variable, a decimal value, or too little stack room.  (Global
// references with a local as subscript take 11 % fewer instructions so.)
bool plainLocalSubscript(Machine& m, const Builder& b, uint16_t end) {
  uint8_t cc = m.cc;
  if (b.skip || (cc != kClsUpper && cc != kClsLower && cc != kClsPercent)) return false;
  if (static_cast<int>(m.msp) - static_cast<int>(end) < kPlainLocalRoom || indirectionWaits(m)) return false;
  const uint8_t* t = m.mem + m.tp;
  uint16_t n = nameLength(t);
  uint8_t after = kCharClass[t[n]];
  if (after != kClsComma && after != kClsRParen) return false;
  const uint8_t* rec = plainLocalRecord(m, t, n, end);
  if (!rec) return false;
  m.tp = static_cast<uint16_t>(m.tp + n);
  m.cc = after;
  m.match = 1;
  appendStored(m, b, end, rec);
  return true;
}

// Pushes the reference length of the reference from `start` to the top.
inline void pushRefLength(Machine& m, uint16_t start) {
  uint16_t len = static_cast<uint16_t>(m.vsp - start);
  if (static_cast<uint32_t>(m.vsp) + 2 > m.msp) raise(m, kErrStack);
  m.setWord(m.vsp, len);
  m.vsp = static_cast<uint16_t>(m.vsp + 2);
}

// The commonest local references, a name alone or a name with one subscript
// that is a plain local name, A or A(K), built in one pass with the result,
// the errors and the text position of the general parse; 0, with nothing
// consumed, for any other form and when the stack has little room.  (A
// word count over a string-subscripted array takes 3 % fewer instructions
// so.)
uint8_t plainLocalReference(Machine& m, uint8_t options) {
  if (static_cast<int>(m.msp) - static_cast<int>(m.vsp) < kPlainLocalRoom || indirectionWaits(m)) return 0;
  const uint8_t* t = m.mem + m.tp;
  uint16_t n = nameLength(t);
  Builder b{m.vsp, false, false};
  uint8_t kept = static_cast<uint8_t>(n < kMaxName ? n : kMaxName);
  uint16_t end = static_cast<uint16_t>(b.start + 2 + kept);
  const uint8_t* rec = nullptr;
  uint16_t sub = static_cast<uint16_t>(n + 1), subLen = 0;
  if (t[n] == '(') {
    // A(K): K a name right before ")", defined, with a value encoded as is.
    uint8_t cc = kCharClass[t[sub]];
    if ((options & kParseNameOnly) || (cc != kClsUpper && cc != kClsLower && cc != kClsPercent)) return 0;
    subLen = nameLength(t + sub);
    if (kCharClass[t[sub + subLen]] != kClsRParen) return 0;
    rec = plainLocalRecord(m, t + sub, subLen, end);
    if (!rec) return 0;
  }
  putNameKey(m, b.start, t, n);
  m.vsp = end;
  m.match = 1;
  if (rec) {
    m.tp = static_cast<uint16_t>(m.tp + sub + subLen);
    m.cc = kClsRParen;
    appendStored(m, b, end, rec);
    advance(m);
  } else {
    m.tp = static_cast<uint16_t>(m.tp + n);
    rescan(m);
  }
  pushRefLength(m, b.start);
  return kRefLocal;
}

// With the text pointer on "(": reads the subscripts through ")".
void readSubscripts(Machine& m, const Builder& b) {
  advance(m);
  for (;;) {
    uint16_t end = m.vsp;
    // A plain local subscript needs far more room than the nesting takes.
    if (!plainLocalSubscript(m, b, end)) {
      Nest nest(m);
      evaluate(m);
      if (!b.skip) appendSubscript(m, b, end);
    }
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

namespace {

// parseRef for every form: names and indirection, locals and globals.
[[gnu::noinline]] uint8_t parseAny(Machine& m, uint8_t options) {
  Builder b{m.vsp, false, m.skip != 0};
  // A name indirection opened by the argument helper for this reference
  // leaves the text pointer at the start of its text.
  uint16_t base = m.frameCount;
  if (indirectionWaits(m)) --base;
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
  if (!b.skip) pushRefLength(m, b.start);
  return kind;
}

}  // namespace

uint8_t parseRef(Machine& m, uint8_t options) {
  uint8_t cc = m.cc;
  if (!m.skip && (cc == kClsUpper || cc == kClsLower || cc == kClsPercent)) {
    if (uint8_t kind = plainLocalReference(m, options)) return kind;
  }
  return parseAny(m, options);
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
