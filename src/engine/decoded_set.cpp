// Decoded SET arguments of the form  name=operand op operand ...  where the
// target and every variable operand is a plain local name of at most six
// characters, every other operand a whole-number literal, and the operators
// + - * \ # (left to right, as always).
#include <cstring>

#include "core/char_class.h"
#include "core/partition.h"
#include "engine/decoded.h"
#include "engine/native_numbers.h"
#include "variables/set_store.h"
#include "variables/symbols.h"

namespace tessera::engine {

namespace {

constexpr int kSlots = 128;      // by the place of the text
constexpr int kMaxText = 48;     // characters of an argument, and the one after it
constexpr int kMaxOperands = 8;
// Stack room below which the text interpreter runs the argument: more than
// it can use for such an argument (the key, two values, an operator and its
// nesting), so that error 1 can arise only on its own path.
constexpr uint16_t kRoom = 400;

enum State : uint8_t { kEmpty, kSeen, kDecoded, kRefused };

// One operand: a local (nameLen 1..6, its short-name word) or a literal.
struct Operand {
  uint8_t nameLen = 0;
  uint64_t word = 0;
  int64_t value = 0;
};

// One decoded argument, or the note that the text there was seen or refused.
struct SetForm {
  uint16_t at = 0;
  State state = kEmpty;
  uint8_t len = 0;        // characters compared: the argument and the one after it
  uint8_t targetLen = 0;
  uint8_t count = 0;      // operands
  uint8_t op[kMaxOperands] = {};  // op[i]: the operator before operand i
  Operand opnd[kMaxOperands];
  uint8_t text[kMaxText];
};

}  // namespace

struct DecodedCache {
  SetForm sets[kSlots];
};

DecodedCache* newDecodedCache() { return new DecodedCache(); }
void deleteDecodedCache(DecodedCache* c) { delete c; }

namespace {

inline bool nameStart(uint8_t c) { return c == kClsLower || c == kClsUpper || c == kClsPercent; }
inline bool nameChar(uint8_t c) { return c == kClsLower || c == kClsUpper || c == kClsDigit; }
inline bool wholeOperator(uint8_t c) {
  return c == kClsPlus || c == kClsMinus || c == kClsStar || c == kClsBackslash || c == kClsHash;
}
inline uint8_t cls(const uint8_t* t, int i) { return kCharClass[t[i]]; }

// The 8 bytes at t as a word, low byte first.
inline uint64_t load8(const uint8_t* t) {
  uint64_t w;
  std::memcpy(&w, t, 8);
  return w;
}

// Characters of the plain name at t[i] (0 when none, or longer than six, or
// subscripted).
int shortName(const uint8_t* t, int i) {
  if (!nameStart(cls(t, i))) return 0;
  int n = 1;
  while (n <= 6 && nameChar(cls(t, i + n))) ++n;
  return n > 6 || t[i + n] == '(' ? 0 : n;
}

// Marks f refused for the first `upto` characters at t (those the decode read).
void refuse(SetForm& f, const uint8_t* t, int upto) {
  f.state = kRefused;
  f.len = static_cast<uint8_t>(upto < kMaxText ? upto : kMaxText);
  std::memcpy(f.text, t, f.len);
}

// Decodes the argument at f.at.
void decode(const Machine& m, SetForm& f) {
  const uint8_t* t = m.mem + f.at;
  int n = shortName(t, 0);
  if (n == 0 || t[n] != '=') return refuse(f, t, n + 1);
  f.targetLen = static_cast<uint8_t>(n);
  int i = n + 1, count = 0;
  for (;;) {
    if (count == kMaxOperands || i >= kMaxText - 8) return refuse(f, t, i + 1);
    Operand& o = f.opnd[count];
    if (int k = shortName(t, i)) {
      o.nameLen = static_cast<uint8_t>(k);
      o.word = shortNameOfText(load8(t + i), static_cast<unsigned>(k));
      i += k;
    } else if (cls(t, i) == kClsDigit) {
      int k = 0;
      while (cls(t, i + k) == kClsDigit) ++k;
      uint8_t after = cls(t, i + k);
      if (after == kClsDot || t[i + k] == 'E' || !literalWhole(t + i, k, &o.value)) return refuse(f, t, i + k + 1);
      o.nameLen = 0;
      i += k;
    } else {
      return refuse(f, t, i + 1);
    }
    ++count;
    uint8_t c = cls(t, i);
    if (wholeOperator(c) && i + 1 < kMaxText) {
      f.op[count] = c;
      ++i;
      continue;
    }
    if ((c == kClsSpace || c == kClsComma || c == kClsEnd) && count >= 2 && i + 1 <= kMaxText) break;
    return refuse(f, t, i + 1);
  }
  f.count = static_cast<uint8_t>(count);
  f.len = static_cast<uint8_t>(i + 1);
  std::memcpy(f.text, t, f.len);
  f.state = kDecoded;
}

// The whole value of operand o; false when it has none the engine takes
// (an undefined local, a string, a fraction).
inline bool operandValue(Machine& m, const Operand& o, int64_t* v) {
  if (o.nameLen == 0) {
    *v = o.value;
    return true;
  }
  uint16_t loc;
  uint16_t rec;
  if (symHintedEntry(m, o.word, shortNameMask(o.nameLen), &loc)) {
    rec = static_cast<uint16_t>(loc + 4 + o.nameLen);
  } else {
    // The key in free stack (the room was checked), for the search.
    uint16_t key = static_cast<uint16_t>(m.vsp + 64);
    std::memcpy(m.mem + key, &o.word, 8);
    bool found;
    uint16_t slot = symFind(m, key, &found);
    if (!found) return false;
    rec = symValue(m, slot);
  }
  return recordWhole(m.mem + rec, v);
}

// Runs the decoded argument f; false, with nothing changed, when the text
// interpreter has to.
bool run(Machine& m, const SetForm& f) {
  if (static_cast<uint16_t>(m.msp - m.vsp) < kRoom || m.msp < m.vsp) return false;
  int64_t acc;
  if (!operandValue(m, f.opnd[0], &acc)) return false;
  Native r;
  for (int i = 1; i < f.count; ++i) {
    int64_t b;
    if (!operandValue(m, f.opnd[i], &b) || !applyWhole(f.op[i], acc, b, &r)) return false;
    acc = r.v;
  }
  // The key and the value where SET would have them, then its store.
  uint16_t list = m.vsp;
  uint8_t n = f.targetLen;
  m.mem[list] = 0;
  m.mem[list + 1] = n;
  std::memcpy(m.mem + list + 2, f.text, n);
  int bytes = valueBytes(r, m.mem + list + 2 + n);
  m.vsp = static_cast<uint16_t>(list + 2 + n + bytes);
  m.tp = static_cast<uint16_t>(f.at + f.len - 1);
  m.cc = kCharClass[m.mem[m.tp]];
  m.match = 1;
  storeShortTarget(m, list);
  return true;
}

}  // namespace

bool runDecodedSetArgument(Machine& m) {
  if (m.skip || m.reference || m.context == kCtxIndirect) return false;
  uint16_t at = m.tp;
  if (at > kPartitionTop - kMaxText) return false;
  if (!m.decoded) m.decoded = newDecodedCache();
  SetForm& f = m.decoded->sets[(at * 0x9E37u >> 7) % kSlots];
  if (f.at != at || f.state == kEmpty) {
    // First sight: only noted.
    f.at = at;
    f.state = kSeen;
    return false;
  }
  if (f.state == kSeen || std::memcmp(m.mem + at, f.text, f.len) != 0) decode(m, f);
  return f.state == kDecoded && run(m, f);
}

void forgetDecoded(Machine& m) {
  if (!m.decoded) return;
  for (SetForm& f : m.decoded->sets) f.state = kEmpty;
}

}  // namespace tessera::engine
