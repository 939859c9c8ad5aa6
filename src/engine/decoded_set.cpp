// Decoded SET arguments of the form  name=operand op operand ...  and IF
// arguments of the form  operand op operand ...  where the target and every
// variable operand is a local name of at most six characters with at most
// one subscript (itself a plain local or a whole-number literal), every
// other operand a whole-number literal, a parenthesised group of such
// operands (not nested) or a function operand ($ORDER, $DATA and the empty
// string, decoded_locals.cpp), and the operators + - * \ # & ! < > = and
// the negated '& '! '< '> '= (left to right, as always).  A SET value of one
// operand is decoded only when it is a function.
#include <cstring>

#include "core/assert.h"
#include "core/char_class.h"
#include "core/partition.h"
#include "engine/decoded.h"
#include "engine/decoded_forms.h"
#include "engine/decoded_strings.h"
#include "engine/native_numbers.h"
#include "variables/key_match.h"
#include "variables/set_store.h"
#include "variables/subscripts.h"
#include "variables/symbols.h"

namespace tessera::engine {

DecodedCache* newDecodedCache() { return new DecodedCache; }
void deleteDecodedCache(DecodedCache* c) {
  if (c) deleteStringForms(c->strings);
  delete c;
}

namespace {

// Keeps the first n characters at t in f.text (sameText reads no further).
inline void keepText(ArgForm& f, const uint8_t* t, int n) {
  std::memcpy(f.text, t, n);
  f.len = static_cast<uint8_t>(n);
}

inline bool nameStart(uint8_t c) { return c == kClsLower || c == kClsUpper || c == kClsPercent; }
inline bool nameChar(uint8_t c) { return c == kClsLower || c == kClsUpper || c == kClsDigit; }
inline bool wholeOperator(uint8_t c) {
  return c == kClsPlus || c == kClsMinus || c == kClsStar || c == kClsBackslash || c == kClsHash ||
         c == kClsAmp || c == kClsBang || c == kClsLess || c == kClsGreater || c == kClsEqual;
}
// Operators that may follow an apostrophe.
inline bool negatable(uint8_t c) {
  return c == kClsAmp || c == kClsBang || c == kClsLess || c == kClsGreater || c == kClsEqual;
}
inline uint8_t cls(const uint8_t* t, int i) { return kCharClass[t[i]]; }

// Characters of the name at t[i] (0 when none, or longer than six).
int nameLength(const uint8_t* t, int i) {
  if (!nameStart(cls(t, i))) return 0;
  int n = 1;
  while (n <= 6 && nameChar(cls(t, i + n))) ++n;
  return n > 6 ? 0 : n;
}

// Characters of the plain name at t[i] (0 when none, or longer than six, or
// subscripted).
int shortName(const uint8_t* t, int i) {
  int n = nameLength(t, i);
  return n == 0 || t[i + n] == '(' ? 0 : n;
}

// Subscripts of numbers below 10^12 are encoded as numbers; longer integers
// are strings.
constexpr int64_t kNumericSubscripts = 1'000'000'000'000LL;

}  // namespace

int reference(const uint8_t* t, int i, uint8_t* nameLen, uint64_t* word, Subscript* sub) {
  int n = nameLength(t, i);
  if (n == 0) return 0;
  *nameLen = static_cast<uint8_t>(n);
  *word = shortNameOfText(load8(t + i), static_cast<unsigned>(n));
  sub->kind = kNoSubscript;
  if (t[i + n] != '(') return n;
  int j = i + n + 1;
  if (int k = shortName(t, j)) {
    sub->kind = kLocalSubscript;
    sub->nameLen = static_cast<uint8_t>(k);
    sub->word = shortNameOfText(load8(t + j), static_cast<unsigned>(k));
    j += k;
  } else if (cls(t, j) == kClsDigit) {
    int k = 0;
    while (cls(t, j + k) == kClsDigit) ++k;
    if (!literalWhole(t + j, k, &sub->value) || sub->value >= kNumericSubscripts) return 0;
    sub->kind = kLiteralSubscript;
    j += k;
  } else {
    return 0;
  }
  return t[j] == ')' ? j + 1 - i : 0;
}

namespace {

// Marks f refused.
void refuse(ArgForm& f) {
  f.state = kRefused;
  f.retry = 1;
}

// Characters of the operator at t[i], its char class (plus kNegated when
// negated) into *op; 0 when there is none.
int operatorAt(const uint8_t* t, int i, uint8_t* op) {
  uint8_t c = cls(t, i);
  if (wholeOperator(c) && i + 1 < kMaxText) {
    *op = c;
    return 1;
  }
  if (c == kClsApos && negatable(cls(t, i + 1)) && i + 2 < kMaxText) {
    *op = static_cast<uint8_t>(cls(t, i + 1) + kNegated);
    return 2;
  }
  return 0;
}

// Characters of the operand at t[i] (a reference, a whole-number literal or
// a function operand, whose local's word goes to *argWord) decoded into o;
// 0 when it is none of them.
int simpleOperand(const uint8_t* t, int i, Operand& o, uint64_t* argWord) {
  o.group = 0;
  o.fn = kNoFunction;
  if (int k = reference(t, i, &o.nameLen, &o.word, &o.sub)) return k;
  if (t[i] == '$' || t[i] == '"') return functionOperand(t, i, o, argWord);
  if (cls(t, i) != kClsDigit) return 0;
  int k = 0;
  while (cls(t, i + k) == kClsDigit) ++k;
  if (cls(t, i + k) == kClsDot || t[i + k] == 'E' || !literalWhole(t + i, k, &o.value)) return 0;
  o.nameLen = 0;
  return k;
}

// Characters of the group at t[i] (an opening parenthesis, two or more
// operands with operators between them, the closing one), decoded from
// f.opnd[*count] on, *count moved past its operands; 0 when it is not such
// a group.
int group(const uint8_t* t, int i, ArgForm& f, int* count) {
  int head = *count, n = head + 1, j = i + 1;
  for (;;) {
    if (n == kMaxOperands || j >= kMaxText - 8) return 0;
    int k = simpleOperand(t, j, f.opnd[n], &f.argWord[n]);
    if (k == 0) return 0;
    j += k;
    ++n;
    uint8_t op;
    if (int w = operatorAt(t, j, &op)) {
      if (n == kMaxOperands) return 0;
      f.op[n] = op;
      j += w;
      continue;
    }
    if (t[j] != ')' || n - head - 1 < 2) return 0;
    break;
  }
  Operand& g = f.opnd[head];
  g.nameLen = 0;
  g.fn = kNoFunction;
  g.group = static_cast<uint8_t>(n - head - 1);
  *count = n;
  return j + 1 - i;
}

// Decodes the argument of the given kind whose text is at t (out of line:
// it runs once for a text, and the way of a decoded argument stays short).
[[gnu::noinline]] void decodeText(const uint8_t* t, ArgForm& f, Kind kind) {
  f.kind = kind;
  int i = 0, count = 0;
  f.grouped = false;
  f.strings = false;
  f.functions = false;
  f.orderAlone = false;  // a string form decoded after a refusal here keeps these
  if (kind == kSetArgument) {
    int n = reference(t, 0, &f.targetLen, &f.targetWord, &f.targetSub);
    if (n == 0 || t[n] != '=') return refuse(f);
    i = n + 1;
  }
  for (;;) {
    if (count == kMaxOperands || i >= kMaxText - 8) return refuse(f);
    if (t[i] == '(') {
      int k = group(t, i, f, &count);
      if (k == 0) return refuse(f);
      i += k;
      f.grouped = true;
    } else {
      int k = simpleOperand(t, i, f.opnd[count], &f.argWord[count]);
      if (k == 0) return refuse(f);
      i += k;
      ++count;
    }
    uint8_t op;
    if (int k = operatorAt(t, i, &op)) {
      if (count == kMaxOperands) return refuse(f);
      f.op[count] = op;
      i += k;
      continue;
    }
    uint8_t c = cls(t, i);
    // A SET value of one operand is copied as it is stored: a local's
    // record is copied (decoded_copy.cpp), a literal is left to the text
    // interpreter; a function's result is stored as SET stores it.
    Function first = f.opnd[0].fn;
    bool copy = count == 1 && first == kNoFunction && f.opnd[0].nameLen != 0;
    int least = kind == kSetArgument && first != kOrderOf && first != kDataOf && !copy ? 2 : 1;
    if ((c == kClsSpace || c == kClsComma || c == kClsEnd) && count >= least && i + 1 <= kMaxText) break;
    return refuse(f);
  }
  f.count = static_cast<uint8_t>(count);
  if (!foldEmptyTexts(f)) return refuse(f);
  f.functions = false;
  for (int k = 0; k < f.count; ++k) f.functions |= f.opnd[k].fn != kNoFunction && f.opnd[k].fn != kEmptyText;
  f.orderAlone = f.count == 1 && f.opnd[0].fn == kOrderOf;
  keepText(f, t, i + 1);
  f.misses = 0;
  f.state = kDecoded;
}

// True when the stack room is below what a decoded argument may use.
inline bool littleRoom(const Machine& m) { return static_cast<uint16_t>(m.msp - m.vsp) < kRoom || m.msp < m.vsp; }

// The record of the plain local whose short-name word is `word`; 0 when
// it is not defined.  A search key is written in free stack (the room was
// checked).
inline uint16_t plainRecord(Machine& m, uint64_t word, uint8_t nameLen) {
  uint16_t loc;
  if (symHintedEntry(m, word, shortNameMask(nameLen), &loc)) return static_cast<uint16_t>(loc + 4 + nameLen);
  uint16_t key = static_cast<uint16_t>(m.vsp + 64);
  std::memcpy(m.mem + key, &word, 8);
  bool found;
  uint16_t slot = symFind(m, key, &found);
  return found ? symValue(m, slot) : 0;
}

// Writes at `out` the encoded form of the subscript v (a whole number below
// 10^12 in magnitude): its exponent byte and digits; returns their count.
int encodeSubscript(int64_t v, uint8_t* out) {
  if (v == 0) {
    out[0] = 0x0F;
    out[1] = '0';
    return 2;
  }
  uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  uint8_t digits[13];
  int n = 0;
  for (; mag; mag /= 10) digits[n++] = static_cast<uint8_t>(mag % 10);
  if (v > 0) {
    out[0] = static_cast<uint8_t>(16 + n);
    for (int i = 0; i < n; ++i) out[1 + i] = static_cast<uint8_t>('0' + digits[n - 1 - i]);
  } else {
    // Each digit d as 9 - d, the last byte one more.
    out[0] = static_cast<uint8_t>(14 - n);
    for (int i = 0; i < n; ++i) out[1 + i] = static_cast<uint8_t>('0' + 9 - digits[n - 1 - i]);
    ++out[n];
  }
  return n + 1;
}

}  // namespace

[[gnu::noinline]] bool subscriptValue(Machine& m, const Subscript& s, int64_t* v) {
  if (s.kind == kLiteralSubscript) {
    *v = s.value;
    return true;
  }
  // (The search key of a plain local is written in free stack: a target's
  // subscript is read before the room is checked for the value.)
  if (littleRoom(m)) return false;
  uint16_t rec = plainRecord(m, s.word, s.nameLen);
  return rec != 0 && recordWhole(m.mem + rec, v) && *v < kNumericSubscripts && *v > -kNumericSubscripts;
}

namespace {

// Writes at `key` the key of the local `word` (nameLen characters) with the
// one subscript v; returns its size.
inline uint16_t subscriptedKey(Machine& m, uint16_t key, uint64_t word, uint8_t nameLen, int64_t v) {
  std::memcpy(m.mem + key, &word, 8);
  m.mem[key] = 1;
  uint8_t* sub = m.mem + key + 2 + nameLen;
  int len = encodeSubscript(v, sub + 1);
  sub[0] = static_cast<uint8_t>(len);
  return static_cast<uint16_t>(3 + nameLen + len);
}

// subscriptedKey with the subscript s; 0 when it is not one encoded as a
// number.  A local holding a short positive integer as text (as $ORDER
// leaves it) is encoded from its text, as the text interpreter encodes it.
inline uint16_t keyWithSubscript(Machine& m, uint16_t key, uint64_t word, uint8_t nameLen, const Subscript& s) {
  int64_t v = s.value;
  if (s.kind == kLocalSubscript) {
    uint16_t rec = plainRecord(m, s.word, s.nameLen);
    if (rec == 0) return 0;
    const uint8_t* r = m.mem + rec;
    // A record lies inside the partition: its ten bytes may be read.
    if ((r[0] == kTypeString || r[0] == kTypeIntText) && r[1] - 1u < 8) {
      std::memcpy(m.mem + key, &word, 8);
      m.mem[key] = 1;
      uint8_t* sub = m.mem + key + 2 + nameLen;
      if (uint8_t n = encodeShortPositive(r + 2, r[1], sub + 1)) {
        sub[0] = n;
        return static_cast<uint16_t>(3 + nameLen + n);
      }
    }
    if (!recordWhole(r, &v) || v >= kNumericSubscripts || v <= -kNumericSubscripts) return 0;
  }
  return subscriptedKey(m, key, word, nameLen, v);
}

}  // namespace

uint16_t localKey(Machine& m, uint16_t key, uint64_t word, uint8_t nameLen, const Subscript& s) {
  return keyWithSubscript(m, key, word, nameLen, s);
}

uint16_t plainLocalRecord(Machine& m, uint64_t word, uint8_t nameLen) { return plainRecord(m, word, nameLen); }

namespace {

// The record of the subscripted operand o; 0 when its subscript is not a
// number or the node is not defined.  Found as the text interpreter finds
// it, the key's hint first.
[[gnu::noinline]] uint16_t subscriptedRecord(Machine& m, const Operand& o) {
  uint16_t key = static_cast<uint16_t>(m.vsp + 96);
  uint16_t keyLen = keyWithSubscript(m, key, o.word, o.nameLen, o.sub);
  if (keyLen == 0) return 0;
  bool found;
  uint16_t slot = findLocal(m, key, keyLen, symHint(m, key), &found);
  return found ? symFoundValue(m, slot, keyLen) : 0;
}

// The whole value of operand o; false when it has none the engine takes
// (an undefined local, a string, a fraction).
inline bool operandValue(Machine& m, const Operand& o, int64_t* v) {
  if (o.nameLen == 0) {
    *v = o.value;
    return true;
  }
  uint16_t rec = o.sub.kind == kNoSubscript ? plainRecord(m, o.word, o.nameLen) : subscriptedRecord(m, o);
  return rec != 0 && recordWhole(m.mem + rec, v);
}

// The value of f's operands first..end-1, none of them a group, with the
// operators between them, left to right, into *r.
inline bool runOperators(Machine& m, const ArgForm& f, int first, int end, Native* r) {
  r->decimal = false;
  if (!operandValue(m, f.opnd[first], &r->v)) return false;
  for (int i = first + 1; i < end; ++i) {
    int64_t b;
    if (!operandValue(m, f.opnd[i], &b) || !applyWhole(f.op[i], r->v, b, r)) return false;
  }
  return true;
}

// The value of f's operand i (a group's, the value of its operands) into *r.
inline bool elementValue(Machine& m, const ArgForm& f, int i, Native* r) {
  int g = f.opnd[i].group;
  if (g == 0) {
    r->decimal = false;
    return operandValue(m, f.opnd[i], &r->v);
  }
  return runOperators(m, f, i + 1, i + 1 + g, r);
}

// The value of the expression of f, which holds a group, into *r.
[[gnu::noinline]] bool evaluateGrouped(Machine& m, const ArgForm& f, Native* r) {
  if (!elementValue(m, f, 0, r)) return false;
  for (int i = 1 + f.opnd[0].group; i < f.count; i += 1 + f.opnd[i].group) {
    Native b;
    if (!elementValue(m, f, i, &b) || !applyWhole(f.op[i], r->v, b.v, r)) return false;
  }
  return true;
}

// The value of the decoded expression of f into *r; false, with nothing
// changed, when the text interpreter has to evaluate it.
inline bool evaluateForm(Machine& m, const ArgForm& f, Native* r) {
  if (static_cast<uint16_t>(m.msp - m.vsp) < kRoom || m.msp < m.vsp) return false;
  if (f.functions && !functionValues(m, f)) return false;
  if (f.grouped) return evaluateGrouped(m, f, r);
  int64_t acc;
  if (!operandValue(m, f.opnd[0], &acc)) return false;
  r->v = acc;
  for (int i = 1; i < f.count; ++i) {
    int64_t b;
    if (!operandValue(m, f.opnd[i], &b) || !applyWhole(f.op[i], acc, b, r)) return false;
    acc = r->v;
  }
  return true;
}

}  // namespace

void passArgument(Machine& m, const ArgForm& f) {
  m.tp = static_cast<uint16_t>(f.at + f.len - 1);
  m.cc = kCharClass[m.mem[m.tp]];
  m.match = 1;
}

// Writes at `out` the bytes of f's value r as SET stores it: a $ORDER alone
// gives a string; their count.
inline int resultBytes(const Machine& m, const ArgForm& f, const Native& r, uint8_t* out) {
  return f.orderAlone ? orderTextBytes(m, f, r.v, out) : valueBytes(r, out);
}

namespace {

// Runs the decoded SET argument f; false, with nothing changed, when the
// text interpreter has to.
// The store of a subscripted target: the key, the value above it, and
// SET's store.
// `write` puts the value's bytes at the place it is given and tells their
// count.
template <class Write>
[[gnu::noinline]] void storeSubscripted(Machine& m, const ArgForm& f, int64_t sub, Write write) {
  uint16_t list = m.vsp;
  uint16_t keyLen = static_cast<uint16_t>(2 + f.targetLen);
  if (f.targetSub.kind == kNoSubscript) {
    std::memcpy(m.mem + list, &f.targetWord, 8);  // count 0, name length, name (a copy's)
  } else {
    keyLen = subscriptedKey(m, list, f.targetWord, f.targetLen, sub);
  }
  int bytes = write(m.mem + list + keyLen);
  m.vsp = static_cast<uint16_t>(list + keyLen + bytes);
  passArgument(m, f);
  storeOneTarget(m, list);
  m.vsp = list;
}

// The store of a plain target: the value on top, for the store of an
// existing entry that has room; otherwise the key below it, where SET would
// have it, and SET's store.  (What lies above the stack top afterwards is
// free stack.)
template <class Write>
inline void storePlain(Machine& m, const ArgForm& f, Write write) {
  uint16_t list = m.vsp;
  uint8_t n = f.targetLen;
  int bytes = write(m.mem + list);
  m.vsp = static_cast<uint16_t>(list + bytes);
  passArgument(m, f);
  if (!symStoreHinted(m, f.targetWord, n)) {
    std::memmove(m.mem + list + 2 + n, m.mem + list, static_cast<size_t>(bytes));
    m.mem[list] = 0;
    m.mem[list + 1] = n;
    std::memcpy(m.mem + list + 2, f.text, n);
    m.vsp = static_cast<uint16_t>(list + 2 + n + bytes);
    storeOneTarget(m, list);
  }
  m.vsp = list;
}

// A value of one operand, a local: its record copied (decoded_copy.cpp),
// onto a plain target too by the general store.
[[gnu::cold, gnu::noinline]] bool runCopy(Machine& m, const ArgForm& f) {
  int64_t sub = 0;
  if (littleRoom(m) || (f.targetSub.kind != kNoSubscript && !subscriptValue(m, f.targetSub, &sub))) return false;
  const Operand& o = f.opnd[0];
  uint16_t rec = o.sub.kind == kNoSubscript ? plainRecord(m, o.word, o.nameLen) : subscriptedRecord(m, o);
  if (rec == 0 || !copyableRecord(m.mem + rec)) return false;
  const uint8_t* r = m.mem + rec;
  storeSubscripted(m, f, sub, [r](uint8_t* out) { return copiedValue(r, out); });
  return true;
}

// Runs the decoded SET argument f; false, with nothing changed, when the
// text interpreter has to.
inline bool runSet(Machine& m, const ArgForm& f) {
  if (f.strings) return runStringSet(m, f);
  if (isCopy(f)) [[unlikely]]
    return runCopy(m, f);
  int64_t sub = 0;
  if (f.targetSub.kind != kNoSubscript && !subscriptValue(m, f.targetSub, &sub)) return false;
  Native r;
  if (!evaluateForm(m, f, &r)) return false;
  TESSERA_ASSERT(static_cast<uint32_t>(m.vsp) + kRoom <= m.msp);
  auto write = [&m, &f, &r](uint8_t* out) { return resultBytes(m, f, r, out); };
  if (f.targetSub.kind == kNoSubscript) {
    storePlain(m, f, write);
  } else {
    storeSubscripted(m, f, sub, write);
  }
  return true;
}

// Runs the decoded argument of the given kind in f (the truth value of an
// IF argument into *truth).
inline bool runForm(Machine& m, const ArgForm& f, Kind kind, bool* truth) {
  if (kind == kSetArgument) return runSet(m, f);
  Native r;
  if (!evaluateForm(m, f, &r)) return false;
  passArgument(m, f);
  *truth = r.v != 0;
  m.argForm = *truth ? 1 : 0;
  return true;
}

// runForm for a string form.
[[gnu::noinline]] bool runStringForm(Machine& m, const ArgForm& f, Kind kind, bool* truth) {
  return kind == kSetArgument ? runStringSet(m, f) : runStringIf(m, f, truth);
}

// The decoded engine's way with the argument of the given kind at the text
// pointer: noted at first sight, decoded at the second, run after that.
bool runArgument(Machine& m, Kind kind, bool* truth) {
  if (m.skip || m.reference || m.context == kCtxIndirect) return false;
  uint16_t at = m.tp;
  if (at > kPartitionTop - kMaxText) return false;
  if (!m.decoded) m.decoded = newDecodedCache();
  ArgForm& f = slotFor(*m.decoded, at);
  const uint8_t* t = m.mem + at;
  if (f.at == at && f.kind == kind) {
    switch (f.state) {
      case kDecoded:
        if (sameText(t, f, f.len)) {
          if (f.strings ? runStringForm(m, f, kind, truth) : runForm(m, f, kind, truth)) {
            f.misses = 0;
            ++m.decoded->runs;
            return true;
          }
          if (++f.misses >= kMaxMisses) {
            f.state = kRefused;
            f.retry = 1;
          }
          return false;
        }
        break;
      case kSeen:
        if (sameText(t, f, 16)) {
          // Second sight of the same text: decoded now.
          decodeText(m.mem + f.at, f, kind);
          if (f.state != kDecoded) decodeStrings(m, f, kind);
          if (f.state != kDecoded || !(f.strings ? runStringForm(m, f, kind, truth) : runForm(m, f, kind, truth)))
            return false;
          ++m.decoded->runs;
          return true;
        }
        if (++f.misses >= kMaxMisses) {
          // A place whose text is new nearly every time (an XECUTE string
          // built anew): left alone for a while.
          f.state = kRefused;
          f.retry = kVolatileRetry;
          f.head = load8(t);
          return false;
        }
        break;
      case kRefused:
        // Another text at a refused place is noted again, at once after a
        // text that was refused, after a while at a place that changes.
        if (load8(t) == f.head || --f.retry != 0) return false;
        break;
      default:
        break;
    }
  } else {
    f.misses = 0;
  }
  // First sight (of this text here, for this command): only noted.
  f.at = at;
  f.kind = kind;
  f.state = kSeen;
  f.head = load8(t);
  keepText(f, t, 16);
  return false;
}

}  // namespace

int referenceAt(const uint8_t* t, int i, Operand& o) {
  o.group = 0;
  return reference(t, i, &o.nameLen, &o.word, &o.sub);
}

uint16_t localRecord(Machine& m, const Operand& o) {
  return o.sub.kind == kNoSubscript ? plainRecord(m, o.word, o.nameLen) : subscriptedRecord(m, o);
}


[[gnu::noinline]] void storeNumber(Machine& m, const ArgForm& f, int64_t sub, const Native& r) {
  auto write = [&m, &f, &r](uint8_t* out) { return resultBytes(m, f, r, out); };
  if (f.targetSub.kind == kNoSubscript) {
    storePlain(m, f, write);
  } else {
    storeSubscripted(m, f, sub, write);
  }
}

[[gnu::noinline]] void storeString(Machine& m, const ArgForm& f, int64_t sub, const uint8_t* s, uint8_t len) {
  // Characters, length, type: the string as it lies on the value stack.
  auto write = [s, len](uint8_t* out) {
    std::memmove(out, s, len);
    out[len] = len;
    out[len + 1] = 3;
    return len + 2;
  };
  if (f.targetSub.kind == kNoSubscript) {
    storePlain(m, f, write);
  } else {
    storeSubscripted(m, f, sub, write);
  }
}

[[gnu::noinline]] void storeValueBytes(Machine& m, const ArgForm& f, int64_t sub, const uint8_t* v, uint8_t n) {
  auto write = [v, n](uint8_t* out) {
    std::memmove(out, v, n);
    return static_cast<int>(n);
  };
  if (f.targetSub.kind == kNoSubscript) {
    storePlain(m, f, write);
  } else {
    storeSubscripted(m, f, sub, write);
  }
}

[[gnu::flatten]] bool runSetForm(Machine& m, ArgForm& f) {
  if (!runSet(m, f)) return false;
  f.misses = 0;
  ++m.decoded->runs;
  return true;
}

bool runIfForm(Machine& m, ArgForm& f, bool* truth) {
  if (!runForm(m, f, kIfArgument, truth)) return false;
  f.misses = 0;
  ++m.decoded->runs;
  return true;
}

bool runDecodedSetSlow(Machine& m) { return runArgument(m, kSetArgument, nullptr); }

bool runDecodedIfSlow(Machine& m, bool* truth) { return runArgument(m, kIfArgument, truth); }

bool decodeSetText(const uint8_t* t, ArgForm& f) {
  decodeText(t, f, kSetArgument);
  return f.state == kDecoded;
}

// With evaluateForm and what it calls inlined, for the decoded XECUTE.
[[gnu::flatten, gnu::noinline]] bool readyInPlaceSet(Machine& m, const ArgForm& f, InPlaceSet* s) {
  TESSERA_ASSERT(f.targetSub.kind == kNoSubscript);
  if (f.orderAlone) return false;  // a string: the entry's size is another matter
  if (isCopy(f)) return false;     // a record copied, not a number
  // The general loop, which takes forms without groups too (so that the
  // inline evaluation of the usual ways keeps its one caller).
  Native r;
  if (!evaluateForm(m, f, &r)) return false;
  uint16_t loc;
  if (!symHintedEntry(m, f.targetWord, shortNameMask(f.targetLen), &loc)) return false;
  int bytes = valueBytes(r, s->value);
  // What symStoreInEntry asks of the entry's size: a binary record takes 5
  // bytes, a decimal one its length and 2, besides the key and 4.
  uint16_t size;
  std::memcpy(&size, m.mem + loc, 2);
  uint16_t keyLen = static_cast<uint16_t>(2 + f.targetLen);
  uint8_t type = s->value[bytes - 1];
  uint16_t need = type == kTypeBinary ? keyLen + 9 : keyLen + s->value[bytes - 2] + 6;
  if (size < need) return false;
  s->loc = loc;
  s->bytes = static_cast<uint8_t>(bytes);
  return true;
}

uint64_t decodedRuns(const Machine& m) { return m.decoded ? m.decoded->runs : 0; }

void forgetDecoded(Machine& m) {
  if (!m.decoded) return;
  for (ArgForm& f : m.decoded->args) f.state = kEmpty;
  for (DecodedCache::CalledLine& l : m.decoded->called) l.gen = 0;
  for (DecodedCache::LineBody& l : m.decoded->lineBodies) l.gen = 0;
  for (XecuteForm& x : m.decoded->xecutes) x.state = kEmpty;
  for (XecuteRefusal& r : m.decoded->xecuteRefused) r.at = 0;
}

}  // namespace tessera::engine
