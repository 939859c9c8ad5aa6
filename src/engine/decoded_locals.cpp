// Function operands of decoded expressions over locals: $ORDER of a local
// with one subscript and $DATA of a local with one subscript or none (the
// subscript a plain local or a whole-number literal, as a local operand's),
// and the empty string where it is compared with = or '=.  $ORDER's result
// is taken only when it is the canonical text of a whole number: the empty
// string at the end, a string subscript and a fraction are left to the text
// interpreter, which then runs the argument from its start.
#include <cstring>

#include "base/char_class.h"
#include "base/partition.h"
#include "engine/decoded.h"
#include "engine/decoded_forms.h"
#include "engine/decoded_values.h"
#include "engine/native_numbers.h"
#include "variables/local_order.h"
#include "values/value_stack.h"
#include "variables/subscripts.h"

namespace tessera::engine {

namespace {

constexpr uint8_t upper(uint8_t c) { return static_cast<uint8_t>(c & ~0x20); }
inline bool letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The function named by the n letters at t (its first letter alone or its
// full name, in either case): $ORDER, $DATA or none.
Function functionNamed(const uint8_t* t, int n) {
  static const char* const kNames[] = {"ORDER", "DATA"};
  static const Function kFunctions[] = {kOrderOf, kDataOf};
  for (int k = 0; k < 2; ++k) {
    const char* name = kNames[k];
    if (upper(t[0]) != name[0]) continue;
    if (n == 1) return kFunctions[k];
    if (n != static_cast<int>(std::strlen(name))) return kNoFunction;
    for (int j = 1; j < n; ++j)
      if (upper(t[j]) != name[j]) return kNoFunction;
    return kFunctions[k];
  }
  return kNoFunction;
}

// The whole value of the encoded subscript at sub (its length byte first)
// when it is a number of at most 9 characters' text; false for a fraction,
// a longer number or a string.
bool subscriptWhole(const uint8_t* sub, int64_t* v) {
  uint8_t len = sub[0], e = sub[1];
  if (e == kExpZero) {
    *v = 0;
    return len == 2;
  }
  bool negative = e < kExpZero;
  int n = negative ? 14 - e : e - 16;
  if (n < 1 || n > (negative ? 8 : 9) || len != n + 1) return false;
  int64_t x = 0;
  for (int i = 0; i < n; ++i) {
    int c = sub[2 + i] - '0';
    // A negative number's digits d are kept as 9 - d, the last one plus one.
    int d = !negative ? c : i + 1 < n ? 9 - c : 10 - c;
    if (d < 0 || d > 9) return false;
    x = x * 10 + d;
  }
  *v = negative ? -x : x;
  return true;
}

}  // namespace

int functionOperand(const uint8_t* t, int i, Operand& o, uint64_t* argWord) {
  if (t[i] == '"') {
    if (t[i + 1] != '"' || t[i + 2] == '"') return 0;
    o.nameLen = 0;
    o.fn = kEmptyText;
    o.value = kEmptyString;
    return 2;
  }
  // At most $ORDER(ABCDEF(ABCDEF)), read inside the argument's characters.
  if (i + 24 > kMaxText) return 0;
  int n = 0;
  while (n < 6 && letter(t[i + 1 + n])) ++n;
  if (n == 0 || t[i + 1 + n] != '(') return 0;
  Function fn = functionNamed(t + i + 1, n);
  if (fn == kNoFunction) return 0;
  int j = i + 2 + n;
  int k = reference(t, j, &o.argLen, argWord, &o.sub);
  // $ORDER of an unsubscripted name is an error: the text interpreter's.
  if (k == 0 || t[j + k] != ')' || (fn == kOrderOf && o.sub.kind == kNoSubscript)) return 0;
  o.nameLen = 0;
  o.fn = fn;
  return j + k + 1 - i;
}

bool foldEmptyTexts(ArgForm& f) {
  for (int i = 0; i < f.count; ++i) {
    if (f.opnd[i].fn != kEmptyText) continue;
    // Not first in the expression or in a group (which has no operator).
    if (i == 0 || f.opnd[i - 1].group != 0) return false;
    if (f.op[i] != kClsEqual && f.op[i] != kClsEqual + kNegated) return false;
    Operand& first = f.opnd[0];
    if (i != 1 || first.nameLen == 0 || first.sub.kind != kNoSubscript) continue;
    // name="" or name'="" first: one operand, its truth value.
    first.argLen = first.nameLen;
    f.argWord[0] = first.word;
    first.nameLen = 0;
    first.fn = f.op[1] == kClsEqual ? kTextEmpty : kTextNotEmpty;
    for (int j = 2; j < f.count; ++j) {
      f.opnd[j - 1] = f.opnd[j];
      f.op[j - 1] = f.op[j];
      f.argWord[j - 1] = f.argWord[j];
    }
    --f.count;
    i = 0;
  }
  return true;
}

namespace {

// The node array(s) of one subscript, the array's word and n characters
// given and s a plain local: the memo's node while no node has been added
// or deleted and no entry moved, the local's text still its subscript; else
// the node the array's hint shows, then kept in the memo; slot 0 when
// neither shows it and the key is to be built.
inline RememberedNode foundNode(Machine& m, uint64_t array, uint8_t n, const Subscript& s) {
  NodeMemo& r = m.decoded->node;
  if (r.array == array && r.sub == s.word && r.shape == m.sym.shape &&
      subscriptIsText(m.mem + r.key + 2 + n, m.mem + r.subRec))
    return {r.slot, r.key, r.keyLen};
  uint16_t rec = plainLocalRecord(m, s.word, s.nameLen);
  if (rec == 0) return {0, 0, 0};
  RememberedNode h = rememberedNode(m, array, n, m.mem + rec);
  if (h.slot) r = {array, s.word, m.sym.shape, rec, h.slot, h.key, h.keyLen};
  return h;
}

// functionValue of a $DATA or $ORDER whose node foundNode finds (the usual
// step of a $ORDER walk); false when it does not, or the next node is no
// sibling, and the key is to be built.  The $ORDER's next node goes to the
// memo: the local is about to hold its subscript.
inline bool hintedFunctionValue(Machine& m, const Operand& o, uint64_t w, int64_t* v, uint16_t* digits) {
  RememberedNode h = foundNode(m, w, o.argLen, o.sub);
  if (h.slot == 0) return false;
  if (o.fn == kDataOf) {
    *v = rememberedNodeData(m, h);
    return true;
  }
  const uint8_t* sub = rememberedNextSibling(m, h, w, o.argLen);
  if (sub == nullptr || !subscriptWhole(sub, v)) return false;
  NodeMemo& r = m.decoded->node;
  r.slot = static_cast<uint16_t>(h.slot + 2);
  r.key = static_cast<uint16_t>(sub - m.mem - 2 - o.argLen);
  r.keyLen = static_cast<uint16_t>(3 + o.argLen + sub[0]);
  *digits = *v > 0 ? static_cast<uint16_t>(sub + 2 - m.mem) : 0;
  return true;
}

// The whole value of the function operand o, whose local's word is w, into
// *v; for a positive $ORDER result, where its digits lie into *digits.
bool functionValue(Machine& m, const Operand& o, uint64_t w, int64_t* v, uint16_t* digits) {
  if (o.fn >= kTextEmpty) {
    // Only a string's text can be empty; the local's text is compared
    // with "" as = compares texts.
    uint16_t rec = plainLocalRecord(m, w, o.argLen);
    if (rec == 0) return false;
    bool empty = m.mem[rec] == kTypeString && m.mem[rec + 1] == 0;
    *v = empty == (o.fn == kTextEmpty) ? 1 : 0;
    return true;
  }
  if (o.sub.kind == kLocalSubscript && hintedFunctionValue(m, o, w, v, digits)) return true;
  // The key in free stack, where the subscripted operands build theirs.
  uint16_t key = static_cast<uint16_t>(m.vsp + 96);
  uint16_t keyLen;
  if (o.sub.kind == kNoSubscript) {
    std::memcpy(m.mem + key, &w, 8);  // count 0, the name length, the name
    keyLen = static_cast<uint16_t>(2 + o.argLen);
  } else {
    keyLen = localKey(m, key, w, o.argLen, o.sub);
    if (keyLen == 0) return false;
  }
  if (o.fn == kDataOf) {
    *v = localData(m, key, keyLen);
    return true;
  }
  const uint8_t* sub = nextLocalSubscript(m, key, keyLen);
  if (sub == nullptr || !subscriptWhole(sub, v)) return false;
  *digits = *v > 0 ? static_cast<uint16_t>(sub + 2 - m.mem) : 0;
  return true;
}

}  // namespace

bool functionValues(Machine& m, const ArgForm& f) {
  // The form lives in the cache, not as a constant: its operands' value
  // slots may be written.
  ArgForm& w = const_cast<ArgForm&>(f);
  for (int i = 0; i < f.count; ++i) {
    Operand& o = w.opnd[i];
    if (o.fn == kNoFunction || o.fn == kEmptyText) continue;
    if (!functionValue(m, o, f.argWord[i], &o.value, &w.orderText)) return false;
    if (o.negated) o.value = o.value == 0;
  }
  return true;
}

uint16_t hintedRecord(Machine& m, const Operand& o) {
  RememberedNode h = foundNode(m, o.word, o.nameLen, o.sub);
  return h.slot ? static_cast<uint16_t>(h.key + h.keyLen) : 0;
}

int orderTextBytes(const Machine& m, const ArgForm& f, int64_t v, uint8_t* out) {
  int len;
  if (v > 0) {
    // A positive number's subscript is its text (at most 9 digits): copied
    // a word at a time, the bytes past it lying in the partition's array.
    len = m.mem[f.orderText - 2] - 1;  // the subscript's length byte counts its exponent byte
    std::memcpy(out, m.mem + f.orderText, 8);
    std::memcpy(out + 8, m.mem + f.orderText + 8, 8);
  } else {
    len = wholeTextAt(v, out);
  }
  out[len] = static_cast<uint8_t>(len);
  out[len + 1] = 3;
  return len + 2;
}

}  // namespace tessera::engine
