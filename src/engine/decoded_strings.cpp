// Decoding of the string forms (decoded_strings.h): the argument's text read
// once into a program of steps, or refused.
#include "engine/decoded_strings.h"

#include <cstring>

#include "base/char_class.h"
#include "base/partition.h"
#include "engine/native_numbers.h"

namespace tessera::engine {

void deleteStringForms(StringForms* s) { delete s; }

namespace {

inline uint8_t cls(const uint8_t* t, int i) { return kCharClass[t[i]]; }

// Characters of the operator at t[i], its char class (plus kNegated when
// negated) into *op; 0 when there is none the string forms take: the
// whole-number operators, `_`, `[`, `]`, and after an apostrophe
// & ! < > [ ] =.  (Division and the pattern match are left to the text
// interpreter.)
int stringOperatorAt(const uint8_t* t, int i, uint8_t* op) {
  uint8_t c = cls(t, i);
  if (c == kClsApos) {
    uint8_t d = cls(t, i + 1);
    if (d < kClsAmp || d > kClsEqual) return 0;
    *op = static_cast<uint8_t>(d + kNegated);
    return 2;
  }
  if ((c >= kClsPlus && c <= kClsEqual && c != kClsSlash) || c == kClsUnderscore) {
    *op = c;
    return 1;
  }
  return 0;
}

// The function of the one-letter name c (either case) and the least and
// most arguments taken; false for any other letter.
bool functionOf(uint8_t c, uint8_t* fn, int* least, int* most) {
  switch (c | 0x20) {
    case 'a': *fn = kFnAscii, *least = 1, *most = 2; return true;
    case 'c': *fn = kFnChar, *least = 1, *most = kMaxCallArgs; return true;
    case 'e': *fn = kFnExtract, *least = 1, *most = 3; return true;
    case 'f': *fn = kFnFind, *least = 2, *most = 3; return true;
    case 'j': *fn = kFnJustify, *least = 2, *most = 3; return true;
    case 'l': *fn = kFnLength, *least = 1, *most = 2; return true;
    case 'p': *fn = kFnPiece, *least = 2, *most = 4; return true;
    default: return false;
  }
}

// Reads the text of one argument into the steps of a form.  Every read
// stays within the argument's first kMaxText characters and the 8 after
// them, which lie inside the partition array.
struct Decoder {
  const uint8_t* t;
  StringForm& s;
  int i = 0;       // the character being read
  int depth = 1;   // the deepest level met
  int values = 0;  // values on the stack after the steps so far
  int most = 0;    // the most at once

  // A new step of the given code, which leaves `pushed` more values on the
  // stack; null when there are too many steps.
  Step* emit(StepCode code, int pushed) {
    if (s.count == kMaxSteps) return nullptr;
    Step* p = &s.step[s.count++];
    std::memset(p, 0, sizeof *p);
    p->code = code;
    values += pushed;
    if (values > most) most = values;
    return p;
  }

  // The steps of the expression at t[i], which ends before the first
  // character that is no operator after an operand; false when it is not
  // one the string forms take.
  bool expression(int level) {
    if (level > kMaxDepth) return false;
    if (level > depth) depth = level;
    if (!operand(level)) return false;
    for (;;) {
      uint8_t op;
      int k = stringOperatorAt(t, i, &op);
      if (k == 0) return true;
      i += k;
      int first = s.count;
      if (!operand(level)) return false;
      if (s.count == first + 1 && s.step[first].code <= kStepFraction) {
        // One step of a plain operand: the operator takes it itself.
        Step& p = s.step[first];
        p.code = static_cast<StepCode>(p.code + kStepWithLocal);
        p.op = op;
        --values;
        continue;
      }
      Step* p = emit(kStepOperator, -1);
      if (!p) return false;
      p->op = op;
    }
  }

  // The steps of the operand at t[i].
  bool operand(int level) {
    if (i >= kMaxText - 8) return false;
    uint8_t c = cls(t, i);
    if (c == kClsQuote) return literal();
    if (c == kClsDollar) return call(level);
    if (c == kClsLParen) {
      ++i;
      if (!expression(level + 1) || t[i] != ')') return false;
      ++i;
      return true;
    }
    if (c == kClsDigit || c == kClsDot) return number();
    Step* p = emit(kStepLocal, 1);
    int k = p ? referenceAt(t, i, p->ref) : 0;
    if (k == 0) return false;
    i += k;
    return true;
  }

  // A number literal: digits, or the canonical text of a fraction of at
  // most kFractionDigits fraction digits and 12 digits in all (no leading
  // zero, a last digit that is not zero), whose value is v / 10^frac.
  bool number() {
    int k = 0;
    while (cls(t, i + k) == kClsDigit) ++k;
    int f = 0;
    if (cls(t, i + k) == kClsDot) {
      while (cls(t, i + k + 1 + f) == kClsDigit) ++f;
      if (f == 0 || f > kFractionDigits || k + f > 12 || t[i] == '0' || t[i + k + f] == '0') return false;
    }
    int end = f ? k + 1 + f : k;
    Step* p = emit(f ? kStepFraction : kStepNumber, 1);
    if (!p || cls(t, i + end) == kClsDot || t[i + end] == 'E') return false;
    p->ref.value = 0;
    if (k && !literalWhole(t + i, k, &p->ref.value)) return false;
    for (int j = 0; j < f; ++j) p->ref.value = p->ref.value * 10 + (t[i + k + 1 + j] - '0');
    p->frac = static_cast<uint8_t>(f);
    i += end;
    return true;
  }

  // A string literal without doubled quotes.
  bool literal() {
    int j = i + 1;
    while (j < kMaxText - 1 && t[j] != '"' && cls(t, j) >= kClsLower && cls(t, j) <= kClsRBrace) ++j;
    Step* p = emit(kStepString, 1);
    if (!p || t[j] != '"' || t[j + 1] == '"') return false;
    p->textAt = static_cast<uint8_t>(i + 1);
    p->textLen = static_cast<uint8_t>(j - i - 1);
    if (p->textLen > s.longest) s.longest = p->textLen;
    i = j + 1;
    return true;
  }

  // A one-letter function and its arguments.
  bool call(int level) {
    uint8_t fn;
    int least, most;
    if (!functionOf(t[i + 1], &fn, &least, &most) || t[i + 2] != '(') return false;
    i += 3;
    for (int argc = 1;; ++argc) {
      if (argc > most || !expression(level + 1)) return false;
      if (t[i] == ',') {
        ++i;
        continue;
      }
      if (t[i] != ')' || argc < least) return false;
      ++i;
      Step* p = emit(kStepCall, 1 - argc);
      if (!p) return false;
      p->op = fn;
      p->argc = static_cast<uint8_t>(argc);
      return true;
    }
  }
};

}  // namespace

void decodeStrings(Machine& m, ArgForm& f, Kind kind) {
  DecodedCache& c = *m.decoded;
  if (!c.strings) c.strings = new StringForms;  // once, on the first string form
  StringForm& s = c.strings->form[&f - c.args];
  const uint8_t* t = m.mem + f.at;
  s.count = 0;
  s.longest = 20;  // a number's text
  Decoder d{t, s};
  if (kind == kSetArgument) {
    Operand target{};
    int n = referenceAt(t, 0, target);
    if (n == 0 || t[n] != '=') return;
    f.targetLen = target.nameLen;
    f.targetWord = target.word;
    f.targetSub = target.sub;
    d.i = n + 1;
  }
  if (!d.expression(1)) return;
  uint8_t end = cls(t, d.i);
  if ((end != kClsSpace && end != kClsComma && end != kClsEnd) || d.i + 1 > kMaxText) return;
  // A SET value of one operand is copied as it is stored: the text
  // interpreter's own.
  if (kind == kSetArgument && s.step[s.count - 1].code <= kStepFraction) return;
  s.values = static_cast<uint8_t>(d.most);
  s.depth = static_cast<uint8_t>(d.depth);
  f.kind = kind;
  f.strings = true;
  f.count = 0;
  f.grouped = false;
  std::memcpy(f.text, t, static_cast<size_t>(d.i + 1));
  f.len = static_cast<uint8_t>(d.i + 1);
  f.misses = 0;
  f.state = kDecoded;
}

}  // namespace tessera::engine
