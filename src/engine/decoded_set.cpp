// Decoded SET arguments of the form  name=operand op operand ...  and IF
// arguments of the form  operand op operand ...  where the target and every
// variable operand is a local name of at most six characters with at most
// one subscript (a plain local, a whole-number literal or a short string
// literal), every other operand a whole-number literal, a parenthesised
// group of such operands (not nested) or a function operand ($ORDER, $DATA,
// either negated, and the empty string, decoded_locals.cpp), and the
// operators + - * \ # & ! < > = and the negated '& '! '< '> '= (left to
// right, as always).  A SET value of one operand is decoded when it is a
// function, a local (copied) or a whole-number literal (stored as text).
#include <cstring>

#include "base/assert.h"
#include "base/char_class.h"
#include "base/partition.h"
#include "engine/decoded.h"
#include "engine/decoded_forms.h"
#include "engine/decoded_strings.h"
#include "engine/decoded_values.h"
#include "engine/native_numbers.h"
#include "variables/key_match.h"
#include "variables/reference.h"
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
int plainNameLength(const uint8_t* t, int i) {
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
  *word = nameWordOfText(load8(t + i), static_cast<unsigned>(n));
  sub->kind = kNoSubscript;
  if (t[i + n] != '(') return n;
  int j = i + n + 1;
  if (int k = plainNameLength(t, j)) {
    sub->kind = kLocalSubscript;
    sub->nameLen = static_cast<uint8_t>(k);
    sub->word = nameWordOfText(load8(t + j), static_cast<unsigned>(k));
    j += k;
  } else if (cls(t, j) == kClsDigit) {
    int k = 0;
    while (cls(t, j + k) == kClsDigit) ++k;
    if (!literalWhole(t + j, k, &sub->value) || sub->value >= kNumericSubscripts) return 0;
    sub->kind = kLiteralSubscript;
    j += k;
  } else if (t[j] == '"') {
    // A short string literal without a doubled quote (the empty string is
    // the text interpreter's: an error, or a subscript where it allows one).
    int k = 1;
    while (k <= 8 && t[j + k] >= ' ' && t[j + k] <= '~' && t[j + k] != '"') ++k;
    if (k == 1 || t[j + k] != '"' || t[j + k + 1] == '"') return 0;
    sub->kind = kTextSubscript;
    sub->nameLen = static_cast<uint8_t>(k - 1);
    sub->word = 0;
    std::memcpy(&sub->word, t + j + 1, static_cast<size_t>(k - 1));
    j += k + 1;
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
  o.negated = false;
  if (int k = reference(t, i, &o.nameLen, &o.word, &o.sub)) return k;
  if (t[i] == '$' || t[i] == '"') return functionOperand(t, i, o, argWord);
  if (t[i] == '\'' && t[i + 1] == '$') {
    // The truth of a function's value negated: 0 or 1.
    int k = functionOperand(t, i + 1, o, argWord);
    if (k == 0) return 0;
    o.negated = true;
    return k + 1;
  }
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
  g.negated = false;
  g.group = static_cast<uint8_t>(n - head - 1);
  *count = n;
  return j + 1 - i;
}

// Drops the entries kept for f's plain locals (another text's).
inline void forgetEntries(ArgForm& f) {
  f.targetGen = 0;
  for (Operand& o : f.opnd) o.gen = 0;
}

// Decodes the argument of the given kind whose text is at t (out of line:
// it runs once for a text, and the way of a decoded argument stays short).
[[gnu::noinline]] void decodeText(const uint8_t* t, ArgForm& f, Kind kind) {
  f.kind = kind;
  int i = 0, count = 0, valueAt = 0;
  f.grouped = false;
  f.strings = false;
  f.functions = false;
  f.orderAlone = false;  // a string form decoded after a refusal here keeps these
  f.literalAlone = false;
  forgetEntries(f);      // and stores through the target's kept entry
  if (kind == kSetArgument) {
    int n = reference(t, 0, &f.targetLen, &f.targetWord, &f.targetSub);
    if (n == 0 || t[n] != '=') return refuse(f);
    i = valueAt = n + 1;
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
    // A whole-number literal of at most nine digits is stored as the
    // canonical text that the text interpreter makes of it.
    Function first = f.opnd[0].fn;
    bool copy = count == 1 && first == kNoFunction && f.opnd[0].nameLen != 0;
    f.literalAlone = kind == kSetArgument && count == 1 && first == kNoFunction && f.opnd[0].nameLen == 0 &&
                     f.opnd[0].group == 0 && i - valueAt <= 9;
    bool alone = (first == kOrderOf || first == kDataOf) && !f.opnd[0].negated;
    int least = kind == kSetArgument && !alone && !copy && !f.literalAlone ? 2 : 1;
    if ((c == kClsSpace || c == kClsComma || c == kClsEnd) && count >= least && i + 1 <= kMaxText) break;
    return refuse(f);
  }
  f.count = static_cast<uint8_t>(count);
  if (!foldEmptyTexts(f)) return refuse(f);
  f.functions = false;
  for (int k = 0; k < f.count; ++k) f.functions |= f.opnd[k].fn != kNoFunction && f.opnd[k].fn != kEmptyText;
  f.orderAlone = f.count == 1 && f.opnd[0].fn == kOrderOf && !f.opnd[0].negated;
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
  if (symRememberedEntry(m, word, nameWordMask(nameLen), &loc)) return static_cast<uint16_t>(loc + 4 + nameLen);
  uint16_t key = static_cast<uint16_t>(m.vsp + 64);
  std::memcpy(m.mem + key, &word, 8);
  bool found;
  uint16_t slot = symFind(m, key, &found);
  return found ? symValue(m, slot) : 0;
}

// Writes at `out` the encoded form of the subscript v (a whole number below
// 10^12 in magnitude): its exponent byte and digits; returns their count.
[[gnu::always_inline]] inline int encodeSubscript(int64_t v, uint8_t* out) {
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

namespace {

// True when the stored record at rec holds a text (a string, or a number
// kept as text) that the text interpreter encodes as a subscript of a
// local of nameLen characters without an error: not empty, no character
// below 32, and the key within its bound (taken with a byte to spare, as
// a number's encoding is one longer than its text).
bool textEncodes(const uint8_t* rec, uint8_t nameLen) {
  uint8_t type = rec[0];
  if (type != kTypeString && type != kTypeIntText && type != kTypeNumText) return false;
  int len = rec[1] - (type == kTypeNumText ? 1 : 0);
  if (len <= 0 || 3 + nameLen + len + 1 > kMaxLocalKey) return false;
  for (int i = 0; i < len; ++i)
    if (rec[2 + i] < 32) return false;
  return true;
}

// Writes at `sub` the length byte and the encoding of the string literal
// subscript s as the text interpreter encodes its text; their count.
uint16_t textSubscript(Machine& m, const Subscript& s, uint8_t* sub) {
  uint8_t text[8];
  std::memcpy(text, &s.word, 8);
  // Characters from space on, 1..8 of them: no error can arise.
  uint8_t n = encodeSubscript(m, text, s.nameLen, sub + 1, false);
  sub[0] = n;
  return static_cast<uint16_t>(n + 1);
}

// Writes at `sub` the length byte and the encoding of the text of the
// stored record at rec (textEncodes holds); their count.
uint16_t recordSubscript(Machine& m, const uint8_t* rec, uint8_t* sub) {
  uint8_t n = encodeStored(m, rec, sub + 1, false);
  sub[0] = n;
  return static_cast<uint16_t>(n + 1);
}

// Writes at `key` the count, name length and name of a key of the local
// `word` (nameLen characters) with one subscript; where the subscript goes.
inline uint8_t* keyHead(Machine& m, uint16_t key, uint64_t word, uint8_t nameLen) {
  std::memcpy(m.mem + key, &word, 8);
  m.mem[key] = 1;
  return m.mem + key + 2 + nameLen;
}

// subscriptValue for a local s whose record at rec holds no whole number:
// a text, encoded from the record when the key is built (the value's
// evaluation changes no variable).
[[gnu::noinline]] bool recordTextValue(Machine& m, const Subscript& s, uint16_t rec, int64_t* v) {
  if (!textEncodes(m.mem + rec, s.nameLen)) return false;
  // Room for the longer key below the value, besides what the value needs.
  if (static_cast<uint16_t>(m.msp - m.vsp) < kRoom + 4 + s.nameLen + m.mem[rec + 1]) return false;
  *v = kRecordSubscript + rec;
  return true;
}

}  // namespace

[[gnu::noinline]] bool subscriptValue(Machine& m, const Subscript& s, int64_t* v) {
  if (s.kind != kLocalSubscript) {
    *v = s.kind == kLiteralSubscript ? s.value : kTextValue;
    return true;
  }
  // (The search key of a plain local is written in free stack: a target's
  // subscript is read before the room is checked for the value.)
  if (littleRoom(m)) return false;
  uint16_t rec = plainRecord(m, s.word, s.nameLen);
  if (rec == 0) return false;
  if (!recordWhole(m.mem + rec, v)) return recordTextValue(m, s, rec, v);
  return *v < kNumericSubscripts && *v > -kNumericSubscripts;
}

namespace {

// Writes at `key` the key of the local `word` (nameLen characters) with the
// one subscript v; returns its size.
[[gnu::always_inline]] inline uint16_t subscriptedKey(Machine& m, uint16_t key, uint64_t word, uint8_t nameLen, int64_t v) {
  std::memcpy(m.mem + key, &word, 8);
  m.mem[key] = 1;
  uint8_t* sub = m.mem + key + 2 + nameLen;
  int len = encodeSubscript(v, sub + 1);
  sub[0] = static_cast<uint8_t>(len);
  return static_cast<uint16_t>(3 + nameLen + len);
}

// The key of a target whose subscript v (as subscriptValue gives it for s)
// is a text.
[[gnu::noinline]] uint16_t textTargetKey(Machine& m, uint16_t key, uint64_t word, uint8_t nameLen,
                                         const Subscript& s, int64_t v) {
  uint8_t* sub = keyHead(m, key, word, nameLen);
  uint16_t n = s.kind == kTextSubscript ? textSubscript(m, s, sub) : recordSubscript(m, m.mem + (v - kRecordSubscript), sub);
  return static_cast<uint16_t>(2 + nameLen + n);
}

// The key of a local whose subscript s is a text (a string literal, or a
// local holding no whole number) as the text interpreter builds it; 0 when
// it has to (an undefined local, a decimal, a text whose encoding is an
// error).
[[gnu::noinline]] uint16_t textKey(Machine& m, uint16_t key, uint64_t word, uint8_t nameLen, const Subscript& s) {
  const uint8_t* rec = nullptr;
  if (s.kind == kLocalSubscript) {
    uint16_t at = plainRecord(m, s.word, s.nameLen);
    if (at == 0 || !textEncodes(m.mem + at, nameLen)) return 0;
    rec = m.mem + at;
  } else if (s.kind != kTextSubscript) {
    return 0;
  }
  uint8_t* sub = keyHead(m, key, word, nameLen);
  uint16_t n = rec ? recordSubscript(m, rec, sub) : textSubscript(m, s, sub);
  return static_cast<uint16_t>(2 + nameLen + n);
}

// subscriptedKey with the subscript s; 0 when it is not one encoded as a
// number (a text: textKey).  A local holding a short positive integer as
// text (as $ORDER leaves it) is encoded from its text, as the text
// interpreter encodes it.
inline uint16_t keyWithSubscript(Machine& m, uint16_t key, uint64_t word, uint8_t nameLen, const Subscript& s) {
  int64_t v = s.value;
  if (s.kind != kLiteralSubscript) {
    if (s.kind != kLocalSubscript) return 0;
    uint16_t rec = plainRecord(m, s.word, s.nameLen);
    if (rec == 0) return 0;
    const uint8_t* r = m.mem + rec;
    // A record lies inside the partition: its ten bytes may be read.
    if ((r[0] == kTypeString || r[0] == kTypeIntText) && r[1] - 1u < 8) {
      std::memcpy(m.mem + key, &word, 8);
      m.mem[key] = 1;
      uint8_t* sub = m.mem + key + 2 + nameLen;
      if (uint8_t n = encodePositiveDigits(r + 2, r[1], sub + 1)) {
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
  uint16_t n = keyWithSubscript(m, key, word, nameLen, s);
  return n != 0 ? n : textKey(m, key, word, nameLen, s);
}

uint16_t plainLocalRecord(Machine& m, uint64_t word, uint8_t nameLen) { return plainRecord(m, word, nameLen); }

namespace {

// The record of the subscripted operand o; 0 when its subscript is not a
// number or the node is not defined.  Found as the text interpreter finds
// it, the key's hint first.
[[gnu::noinline]] uint16_t textRecord(Machine& m, const Operand& o);
[[gnu::noinline]] uint16_t subscriptedRecord(Machine& m, const Operand& o) {
  if (o.sub.kind == kLocalSubscript) {
    if (uint16_t rec = hintedRecord(m, o)) return rec;
  }
  uint16_t key = static_cast<uint16_t>(m.vsp + 96);
  uint16_t keyLen = keyWithSubscript(m, key, o.word, o.nameLen, o.sub);
  if (keyLen == 0) return textRecord(m, o);
  bool found;
  uint16_t slot = findLocal(m, key, keyLen, symHint(m, key), &found);
  return found ? symFoundValue(m, slot, keyLen) : 0;
}

// subscriptedRecord for an operand whose subscript is a text.
[[gnu::noinline]] uint16_t textRecord(Machine& m, const Operand& o) {
  uint16_t key = static_cast<uint16_t>(m.vsp + 96);
  uint16_t keyLen = textKey(m, key, o.word, o.nameLen, o.sub);
  if (keyLen == 0) return 0;
  bool found;
  uint16_t slot = findLocal(m, key, keyLen, symHint(m, key), &found);
  return found ? symFoundValue(m, slot, keyLen) : 0;
}

// The record of the plain local operand o found by its hint or a search,
// its entry kept in o; 0 when it is not defined.
[[gnu::noinline]] uint16_t keepOperandEntry(Machine& m, const Operand& o) {
  uint16_t rec = plainRecord(m, o.word, o.nameLen);
  if (rec != 0) {
    o.loc = static_cast<uint16_t>(rec - 4 - o.nameLen);
    o.gen = m.sym.gen;
  }
  return rec;
}

// The record of the plain local operand o: in the entry kept for it while
// no entry has left its place since, else found and kept.
inline uint16_t plainOperandRecord(Machine& m, const Operand& o) {
  if (o.gen == m.sym.gen) return static_cast<uint16_t>(o.loc + 4 + o.nameLen);
  return keepOperandEntry(m, o);
}

// The whole value of operand o; false when it has none the engine takes
// (an undefined local, a string, a fraction).
inline bool operandValue(Machine& m, const Operand& o, int64_t* v) {
  if (o.nameLen == 0) {
    *v = o.value;
    return true;
  }
  uint16_t rec = o.sub.kind == kNoSubscript ? plainOperandRecord(m, o) : subscriptedRecord(m, o);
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
  if (static_cast<uint32_t>(m.vsp) + kRoom > m.msp) return false;  // littleRoom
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
    keyLen = sub < kRecordSubscript ? subscriptedKey(m, list, f.targetWord, f.targetLen, sub)
                                    : textTargetKey(m, list, f.targetWord, f.targetLen, f.targetSub, sub);
  }
  int bytes = write(m.mem + list + keyLen);
  m.vsp = static_cast<uint16_t>(list + keyLen + bytes);
  passArgument(m, f);
  storeOneTarget(m, list);
  m.vsp = list;
}

// The entry of f's plain target found by its hint, kept in f; false when
// the hint does not show it.
[[gnu::noinline]] bool keepTargetEntry(Machine& m, const ArgForm& f, uint16_t* loc) {
  if (!symRememberedEntry(m, f.targetWord, nameWordMask(f.targetLen), loc)) return false;
  f.targetLoc = *loc;
  f.targetGen = m.sym.gen;
  return true;
}

// The entry of f's plain target into *loc: the one kept while no entry has
// left its place since, else the one its hint shows; false when it is not
// found that way.
inline bool targetEntry(Machine& m, const ArgForm& f, uint16_t* loc) {
  if (f.targetGen == m.sym.gen) {
    *loc = f.targetLoc;
    return true;
  }
  return keepTargetEntry(m, f, loc);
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
  uint16_t loc;
  if (!targetEntry(m, f, &loc) || !symStoreInEntry(m, loc, static_cast<uint16_t>(2 + n))) {
    std::memmove(m.mem + list + 2 + n, m.mem + list, static_cast<size_t>(bytes));
    m.mem[list] = 0;
    m.mem[list + 1] = n;
    std::memcpy(m.mem + list + 2, f.text, n);
    m.vsp = static_cast<uint16_t>(list + 2 + n + bytes);
    storeOneTarget(m, list);
  }
  m.vsp = list;
}

// A value of one whole-number literal of at most nine digits: stored as
// the text interpreter takes such a literal when no number is wanted of
// it, its canonical text as numeric text (the digits, no fraction digits,
// the length, type 1).
[[gnu::cold, gnu::noinline]] bool runLiteral(Machine& m, const ArgForm& f) {
  TESSERA_ASSERT(f.literalAlone);
  int64_t sub = 0;
  if (littleRoom(m) || (f.targetSub.kind != kNoSubscript && !subscriptValue(m, f.targetSub, &sub))) return false;
  int64_t v = f.opnd[0].value;
  auto write = [v](uint8_t* out) {
    int n = wholeTextAt(v, out);
    out[n] = 0;
    out[n + 1] = static_cast<uint8_t>(n);
    out[n + 2] = kTypeNumText;
    return n + 3;
  };
  if (f.targetSub.kind == kNoSubscript) {
    storePlain(m, f, write);
  } else {
    storeSubscripted(m, f, sub, write);
  }
  return true;
}

// Writes the number r as the record of f's plain target straight into the
// entry kept for it, as the store from the value stack writes it there;
// false, with nothing written, when no entry is kept or it has no room.
// (The value's bytes that the store would leave above the stack top are
// free stack.)
inline bool storeInKeptEntry(Machine& m, const ArgForm& f, const Native& r) {
  if (f.targetGen != m.sym.gen) return false;
  uint16_t loc = f.targetLoc;
  uint16_t keyLen = static_cast<uint16_t>(2 + f.targetLen);
  uint16_t size;
  std::memcpy(&size, m.mem + loc, 2);  // an entry lies inside the partition
  alignas(8) uint8_t v[24];
  int bytes = valueBytes(r, v);
  // The record lies inside the entry's block once the size check passed.
  uint8_t* rec = m.mem + static_cast<uint16_t>(loc + 2 + keyLen);
  if (!r.decimal) {
    if (size < keyLen + 9) return false;
    rec[0] = kTypeBinary;
    std::memcpy(rec + 1, v, 4);
  } else {
    uint16_t data = static_cast<uint16_t>(bytes - 2);
    if (size < keyLen + data + 6) return false;
    rec[0] = kTypeDecimal;
    rec[1] = static_cast<uint8_t>(data);
    copyRecordData(rec + 2, v, data);
  }
  passArgument(m, f);
  return true;
}

// A value of one operand, a local: its record copied (decoded_copy.cpp),
// onto a plain target too by the general store; or a literal.
[[gnu::cold, gnu::noinline]] bool runCopy(Machine& m, const ArgForm& f) {
  if (f.opnd[0].nameLen == 0) return runLiteral(m, f);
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
  // One operand that is no function: a local copied, or a literal.
  if (f.count == 1 && f.opnd[0].fn == kNoFunction) [[unlikely]]
    return runCopy(m, f);
  int64_t sub = 0;
  if (f.targetSub.kind != kNoSubscript && !subscriptValue(m, f.targetSub, &sub)) return false;
  Native r;
  if (!evaluateForm(m, f, &r)) return false;
  TESSERA_ASSERT(static_cast<uint32_t>(m.vsp) + kRoom <= m.msp);
  auto write = [&m, &f, &r](uint8_t* out) { return resultBytes(m, f, r, out); };
  if (f.targetSub.kind == kNoSubscript) {
    if (f.orderAlone || !storeInKeptEntry(m, f, r)) storePlain(m, f, write);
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

// Decodes f's text, a whole-number form's, again as a string form; true
// when it is one now (false: f is as it was, to be refused).  Its kept
// entries and one-operand ways are the whole-number form's, dropped.
[[gnu::noinline]] bool decodeAsStrings(Machine& m, ArgForm& f, Kind kind) {
  uint8_t len = f.len;
  f.orderAlone = false;
  f.literalAlone = false;
  forgetEntries(f);
  decodeStrings(m, f, kind);
  if (!f.strings) return false;
  // The same text ends at the same character either way; a body that
  // holds f keeps its places.
  if (f.len == len) return true;
  f.strings = false;
  return false;
}

// Runs the string form just decoded in f, as a decoded run or a miss.
[[gnu::noinline]] bool runAsStrings(Machine& m, ArgForm& f, Kind kind, bool* truth) {
  if (!runStringForm(m, f, kind, truth)) {
    ++f.misses;
    return false;
  }
  ++m.decoded->runs;
  return true;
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
            // A whole-number form whose values keep turning out fractions
            // or strings: the same text as a string form, run at once.
            if (!f.strings && decodeAsStrings(m, f, kind)) return runAsStrings(m, f, kind, truth);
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

bool runStringIfForm(Machine& m, ArgForm& f, bool* truth) {
  if (!runStringIf(m, f, truth)) return false;
  f.misses = 0;
  ++m.decoded->runs;
  return true;
}

bool runDecodedSetSlow(Machine& m) { return runArgument(m, kSetArgument, nullptr); }

bool runDecodedIfSlow(Machine& m, bool* truth) { return runArgument(m, kIfArgument, truth); }

bool decodeSetText(const uint8_t* t, ArgForm& f) {
  decodeText(t, f, kSetArgument);
  // A literal's text is stored by the text interpreter's SET there.
  return f.state == kDecoded && !f.literalAlone;
}

// With evaluateForm and what it calls inlined, for the decoded XECUTE.
[[gnu::flatten, gnu::noinline]] bool readyInPlaceSet(Machine& m, const ArgForm& f, InPlaceSet* s) {
  TESSERA_ASSERT(f.targetSub.kind == kNoSubscript);
  if (f.orderAlone || f.literalAlone) return false;  // a string or a text: the entry's size is another matter
  if (isCopy(f)) return false;     // a record copied, not a number
  // The general loop, which takes forms without groups too (so that the
  // inline evaluation of the usual ways keeps its one caller).
  Native r;
  if (!evaluateForm(m, f, &r)) return false;
  uint16_t loc;
  if (!targetEntry(m, f, &loc)) return false;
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
  m.decoded->node = NodeMemo{};
}

}  // namespace tessera::engine
