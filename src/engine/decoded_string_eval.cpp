// Running the string forms (decoded_strings.h): a form's steps run in order
// over a stack of values (decoded_values.h), the functions computed by
// the same cores as their handlers, the result stored through SET's store.
// Nothing below the stack top changes before the store, so any value the
// engine does not take (an undefined local, a fraction where a string or an
// integer is wanted, a string that is not a canonical whole number where a
// number is wanted, a result of more than 255 characters, an integer
// argument beyond 32 bits) makes it fall back with nothing done.
#include <cstring>

#include "base/char_class.h"
#include "base/partition.h"
#include "decimal/native_number.h"
#include "decimal/numeric_text.h"
#include "decimal/scaled_ops.h"
#include "engine/decoded_strings.h"
#include "engine/native_numbers.h"
#include "values/string_functions.h"
#include "values/string_ops.h"
#include "values/value_stack.h"

namespace tessera::engine {

namespace {

// The largest magnitude an integer argument takes: the 32-bit range.
constexpr int64_t kIntegerLimit = 2'147'483'647;

// What the text interpreter can hold on the stacks while it evaluates the
// same expression, counted from above so that the engine runs only where
// it cannot meet error 1: for each level of nesting its own account and a
// function argument's, for each value held at once (the most values the
// form's stack holds) its characters (at most the longest string met) with
// its length, type and key bytes, and beside them a local's key while it
// is read, the target's key below the value, the headroom the pushes keep
// and the arithmetic's temporaries.
constexpr int kLevelBytes = 64;
constexpr int kValueBytes = 40;
constexpr int kBesideBytes = 48 + 48 + 30 + 256;

// recordWhole and applyWhole, each called from here only (so that their
// inline copies stay where the whole-number forms use them).
[[gnu::noinline]] bool wholeRecord(const uint8_t* rec, int64_t* v) { return recordWhole(rec, v); }
[[gnu::noinline]] bool wholeOperator(uint8_t op, int64_t a, int64_t b, Native* out) { return applyWhole(op, a, b, out); }

// 10^0 .. 10^kFractionDigits.
constexpr int64_t kPowers[kFractionDigits + 1] = {1, 10, 100, 1000, 10'000, 100'000, 1'000'000, 10'000'000,
                                                  100'000'000, 1'000'000'000};

// One evaluation of a form; strings it builds go to the scratch buffer.
struct Eval {
  Machine& m;
  const ArgForm& f;
  const StringForm& s;
  uint8_t* scratch;
  int used = 0;     // bytes of scratch taken
  int last = -1;    // where the string built last starts
  int longest = 0;  // the longest string met

  // The value of the form's program.
  bool run(Value* r) {
    Value stack[kMaxSteps];
    Value* top = stack;  // the first free entry
    longest = s.longest;
    for (const Step *p = s.step, *end = s.step + s.count; p != end; ++p) {
      switch (p->code) {
        case kStepLocal:
          if (!local(p->ref, top)) return false;
          ++top;
          break;
        case kStepNumber: *top++ = numberValue(p->ref.value); break;
        case kStepFraction: *top++ = literalFraction(*p); break;
        case kStepString: *top++ = stringValue(f.text + p->textAt, p->textLen); break;
        case kStepOperator: {
          --top;
          Value& a = top[-1];
          const Value& b = top[0];
          if (p->op <= kClsGreater && a.kind == kNumberValue && b.kind == kNumberValue) {
            Native n;
            if (!wholeOperator(p->op, a.v, b.v, &n)) return false;
            a.v = n.v;
            a.decimal = n.decimal;
          } else if (!apply(p->op, &a, b)) {
            return false;
          }
          break;
        }
        case kStepWithLocal: {
          Value b;
          if (!local(p->ref, &b) || !apply(p->op, &top[-1], b)) return false;
          break;
        }
        case kStepWithNumber: {
          Value& a = top[-1];
          if (p->op <= kClsGreater && a.kind == kNumberValue) {
            // A numeric operator on two numbers (the commonest step) at once.
            Native n;
            if (!wholeOperator(p->op, a.v, p->ref.value, &n)) return false;
            a.v = n.v;
            a.decimal = n.decimal;
          } else if (!apply(p->op, &a, numberValue(p->ref.value))) {
            return false;
          }
          break;
        }
        case kStepWithFraction:
          if (!apply(p->op, &top[-1], literalFraction(*p))) return false;
          break;
        case kStepWithString:
          if (!apply(p->op, &top[-1], stringValue(f.text + p->textAt, p->textLen))) return false;
          break;
        case kStepCall:
          top -= p->argc;
          if (!call(p->op, p->argc, top)) return false;
          ++top;
          break;
        default: __builtin_unreachable();  // the decoder makes no other step
      }
    }
    *r = stack[0];
    return true;
  }

  // The value of a fraction literal's step.
  static Value literalFraction(const Step& p) { return fractionValue(p.ref.value, p.frac); }

  // True when the stack room is there for all that the text interpreter
  // may hold while it evaluates the form.
  bool roomThere() const {
    int need = kLevelBytes * s.depth + s.values * (kValueBytes + longest) + kBesideBytes;
    return need <= static_cast<int>(m.msp - m.vsp);
  }

  // The value of a local as its stored record gives it.
  bool local(const Operand& o, Value* r) {
    uint16_t at = localRecord(m, o);
    if (at == 0) return false;
    const uint8_t* rec = m.mem + at;
    switch (rec[0]) {
      case 1:
        // The characters, then the fraction-digit count that the length counts.
        if (rec[1] == 0) return false;
        *r = stringValue(rec + 2, static_cast<uint8_t>(rec[1] - 1));
        r->kind = kNumericText;
        if (r->len > longest) longest = r->len;
        return true;
      case 2:
        *r = stringValue(rec + 2, rec[1]);
        r->kind = kNumericText;
        if (rec[1] > longest) longest = rec[1];
        return true;
      case 3:
        *r = stringValue(rec + 2, rec[1]);
        if (rec[1] > longest) longest = rec[1];
        return true;
      case 4: *r = numberValue(readBinary(rec + 1)); return true;
      case 5:
        if (!wholeRecord(rec, &r->v)) return fractionRecord(rec, r);
        r->kind = kNumberValue;
        r->decimal = true;
        return true;
      default: return false;
    }
  }

  // The value of a decimal record with fraction digits (the bytes its fetch
  // pushes are not kept: it is not stored as it is).
  [[gnu::noinline]] static bool fractionRecord(const uint8_t* rec, Value* r) {
    if (rec[3] == 0) return false;
    int kept = rec[1] - 3;
    if (kept < 1 || kept > 6 || rec[3] > kFractionDigits) return false;
    int64_t x = 0;
    for (int i = 0; i < kept; ++i) {
      uint8_t d = kBcdToBinary.v[rec[5 + i]];
      if (d == 0xFF) return false;
      x = x * 100 + d;
    }
    *r = fractionValue((rec[4] & 1) ? -x : x, rec[3]);
    return true;
  }

  // Room for n more bytes of scratch.
  bool room(int n) const { return used + n <= kScratch; }

  // The characters of x into *p, *len: a number's digits are written to
  // scratch.
  bool text(const Value& x, const uint8_t** p, int* len) {
    if (x.kind < kNumberValue) {
      *p = x.s;
      *len = x.len;
      return true;
    }
    return numberText(x, p, len);
  }

  // text() of a number.
  [[gnu::noinline]] bool numberText(const Value& x, const uint8_t** p, int* len) {
    if (x.kind == kFraction || !room(20)) return false;
    uint8_t* end = scratch + used + 20;
    int n = wholeText(x.v, end);
    *p = end - n;
    *len = n;
    used += 20;
    return true;
  }

  // The 32-bit integer that x gives an integer argument.
  bool integer(const Value& x, int32_t* v) {
    int64_t w;
    if (!numberOf(x, &w) || w > kIntegerLimit || w < -kIntegerLimit) return false;
    *v = static_cast<int32_t>(w);
    return true;
  }

  // Applies the operator op to *a and b, the result into *a.
  bool apply(uint8_t op, Value* a, const Value& b) {
    if (op <= kClsGreater && a->kind == kNumberValue && b.kind == kNumberValue) {
      Native n;
      if (!wholeOperator(op, a->v, b.v, &n)) return false;
      a->v = n.v;
      a->decimal = n.decimal;
      return true;
    }
    uint8_t base = op >= kNegated ? static_cast<uint8_t>(op - kNegated) : op;
    if (base <= kClsGreater || (base == kClsEqual && a->kind == kNumberValue && b.kind == kNumberValue)) {
      // The numeric operators, and "=" of two numbers (whose texts are
      // equal exactly when they are).
      int64_t x, y;
      Native n;
      if (!numberOf(*a, &x) || !numberOf(b, &y)) return base <= kClsGreater && fraction(base, op != base, a, b);
      if (!wholeOperator(op, x, y, &n)) return false;
      *a = numberValue(n.v);
      a->decimal = n.decimal;
      return true;
    }
    if (base == kClsUnderscore) return concatenate(a, b);
    const uint8_t *pa, *pb;
    int la, lb;
    if (!text(*a, &pa, &la) || !text(b, &pb, &lb)) return false;
    bool r = textComparison(m, base, pa, la, pb, lb);
    *a = numberValue(op >= kNegated ? !r : r);
    return true;
  }

  // The operand x of a numeric operator with a fraction: v / 10^frac within
  // the fractions the engine takes.
  static bool scaled(const Value& x, int64_t* v, int* frac) {
    if (x.kind == kFraction) {
      *v = x.v;
      *frac = x.frac;
    } else {
      if (!numberOf(x, v)) return false;
      *frac = 0;
    }
    return *v <= kFractionLimit && *v >= -kFractionLimit && *frac <= kFractionDigits;
  }

  // The numeric operator base (negated) on *a and b, one of them a
  // fraction, the result into *a: natively where no rounding can arise,
  // otherwise by the decimal path's own native operator, pushed on the free
  // stack and read off again (nothing below the stack top changes).  Within
  // the fractions taken no error can arise but a zero divisor, which is
  // left to the text interpreter.
  [[gnu::noinline]] bool fraction(uint8_t base, bool negated, Value* a, const Value& b) {
    int64_t x, y;
    int xf, yf;
    if (!scaled(*a, &x, &xf) || !scaled(b, &y, &yf)) return false;
    if (y == 0 && (base == kClsSlash || base == kClsBackslash || base == kClsHash)) return false;
    if (exactFraction(base, negated, x, xf, y, yf, a)) return true;
    uint16_t top = m.vsp;
    scaledNumericOp(m, base, negated, x, xf, y, yf);
    int64_t v;
    int frac;
    uint16_t start;
    bool read = readNativeNumber(m, m.vsp, &v, &frac, &start);
    bool binary = m.mem[static_cast<uint16_t>(m.vsp - 1)] == kTypeBinary;
    m.vsp = top;
    if (!read) return false;
    *a = frac ? fractionValue(v, static_cast<uint8_t>(frac)) : numberValue(v);
    a->decimal = !binary;
    return true;
  }

  // fraction() for + - * # < > & ! where the exact result has at most 9
  // digits (so that the decimal path does not round it): the value, then
  // the scale as the decimal path leaves it, trailing zero fraction digits
  // taken off two at a time.  False when the decimal path is to compute it.
  static bool exactFraction(uint8_t base, bool negated, int64_t x, int xf, int64_t y, int yf, Value* a) {
    using i128 = __int128;
    int f = xf > yf ? xf : yf;
    i128 ax = static_cast<i128>(x) * kPowers[f - xf];
    i128 by = static_cast<i128>(y) * kPowers[f - yf];
    i128 r;
    switch (base) {
      case kClsPlus: r = ax + by; break;
      case kClsMinus: r = ax - by; break;
      case kClsStar:
        r = static_cast<i128>(x) * y;
        f = xf + yf;
        break;
      case kClsHash:
        r = ax % by;
        if (r != 0 && (r < 0) != (by < 0)) r += by;
        break;
      case kClsLess: *a = numberValue((ax < by) != negated); return true;
      case kClsGreater: *a = numberValue((ax > by) != negated); return true;
      case kClsAmp: *a = numberValue((x != 0 && y != 0) != negated); return true;
      case kClsBang: *a = numberValue((x != 0 || y != 0) != negated); return true;
      default: return false;
    }
    if (r >= 1'000'000'000 || r <= -1'000'000'000) return false;
    int64_t v = static_cast<int64_t>(r);
    if (v == 0) {
      f &= 1;
    } else {
      int zeros = 0;
      while (zeros < f && v % 10 == 0) {
        v /= 10;
        ++zeros;
      }
      if (zeros & 1) v *= 10;
      f -= zeros & ~1;
    }
    if (f == 0) {
      *a = numberValue(v);
      a->decimal = true;
    } else {
      *a = fractionValue(v, static_cast<uint8_t>(f));
    }
    return true;
  }

  // *a followed by b, built in scratch (in place when *a was built last).
  bool concatenate(Value* a, const Value& b) {
    const uint8_t *pa, *pb;
    int la, lb;
    if (!text(*a, &pa, &la) || !text(b, &pb, &lb) || la + lb > 255) return false;
    if (a->kind != kNumberValue && last >= 0 && pa == scratch + last && last + la == used) {
      if (!room(lb)) return false;
      std::memmove(scratch + used, pb, static_cast<size_t>(lb));
    } else {
      if (!room(la + lb)) return false;
      std::memmove(scratch + used, pa, static_cast<size_t>(la));
      std::memmove(scratch + used + la, pb, static_cast<size_t>(lb));
      last = used;
      used += la;
    }
    used += lb;
    *a = stringValue(scratch + last, static_cast<uint8_t>(la + lb));
    if (la + lb > longest) longest = la + lb;
    return true;
  }

  // The value of the function fn of the argc arguments a, into a[0].
  bool call(uint8_t fn, int argc, Value* a) {
    if (fn <= kFnJustify) return fn == kFnChar ? chars(argc, a) : justify(argc, a);
    const uint8_t* p;
    int len;
    if (!text(a[0], &p, &len)) return false;
    Value* r = a;
    switch (fn) {
      case kFnAscii: {
        int32_t n = 1;
        if (argc == 2 && !integer(a[1], &n)) return false;
        *r = numberValue(asciiAt(p, len, n));
        return true;
      }
      case kFnExtract: {
        int32_t from = 1, to = 1;
        if (argc >= 2 && !integer(a[1], &from)) return false;
        to = from;
        if (argc == 3 && !integer(a[2], &to)) return false;
        Span sp = extractSpan(len, from, to, argc == 3);
        *r = stringValue(p + sp.from, static_cast<uint8_t>(sp.count));
        return true;
      }
      case kFnFind: {
        const uint8_t* q;
        int qlen;
        int32_t from = 1;
        if (!text(a[1], &q, &qlen) || (argc == 3 && !integer(a[2], &from))) return false;
        *r = numberValue(findFrom(p, len, q, qlen, from));
        return true;
      }
      case kFnLength: {
        if (argc == 1) {
          *r = numberValue(len);
          return true;
        }
        const uint8_t* q;
        int qlen;
        if (!text(a[1], &q, &qlen)) return false;
        *r = numberValue(countPieces(p, len, q, qlen));
        return true;
      }
      case kFnPiece: return piece(argc, a, p, len);
      default: return false;
    }
  }

  // $PIECE of the string at p (len characters) with the arguments a.
  bool piece(int argc, Value* a, const uint8_t* p, int len) {
    const uint8_t* q;
    int qlen;
    if (!text(a[1], &q, &qlen)) return false;
    int32_t first = 1, lastPiece = 1;
    if (argc >= 3) {
      if (!integer(a[2], &first)) return false;
      lastPiece = first;
      if (argc == 4 && !integer(a[3], &lastPiece)) return false;
    }
    if (first < 1) first = 1;
    PieceSpan sp{false, 0, 0, 0};
    if (lastPiece >= first && qlen != 0) sp = locatePieces(p, len, q, qlen, first, lastPiece);
    if (!sp.exists) sp.begin = sp.end = 0;
    a[0] = stringValue(p + sp.begin, static_cast<uint8_t>(sp.end - sp.begin));
    return true;
  }

  // $JUSTIFY of the arguments a: with a third, the number a[0] (a whole
  // number or a fraction) with that many fraction digits, as its handler
  // formats it; then spaces in front up to the width a[1].  A width above
  // 255 that would pad, or a digit count outside 0..255, is an error: left
  // to the text interpreter.
  [[gnu::noinline]] bool justify(int argc, Value* a) {
    int32_t width;
    if (!integer(a[1], &width)) return false;
    const uint8_t* p;
    int len;
    if (argc == 3) {
      int32_t digits;
      int64_t v;
      int frac;
      if (!integer(a[2], &digits) || digits < 0 || digits > 255 || !scaled(a[0], &v, &frac)) return false;
      if (!room(digits + 24)) return false;
      uint8_t* out = scratch + used;
      len = fixedText(v, frac, digits, out);
      if (len > 255) return false;
      p = out;
      last = used;
      used += len;
    } else if (!text(a[0], &p, &len)) {
      return false;
    }
    if (width > len) {
      if (width > 255 || !room(width)) return false;
      uint8_t* out = scratch + used;
      int pad = width - len;
      std::memmove(out + pad, p, static_cast<size_t>(len));
      std::memset(out, ' ', static_cast<size_t>(pad));
      p = out;
      len = width;
      last = used;
      used += width;
    }
    a[0] = stringValue(p, static_cast<uint8_t>(len));
    if (len > longest) longest = len;
    return true;
  }

  // $CHAR of the codes a: a negative code adds nothing, any other its
  // low eight bits.
  bool chars(int argc, Value* a) {
    if (!room(kMaxCallArgs)) return false;
    uint8_t* out = scratch + used;
    int n = 0;
    for (int k = 0; k < argc; ++k) {
      int32_t code;
      if (!integer(a[k], &code)) return false;
      if (code >= 0) out[n++] = static_cast<uint8_t>(code);
    }
    last = used;
    used += n;
    a[0] = stringValue(out, static_cast<uint8_t>(n));
    return true;
  }
};

// The string form of f, when the stack room is there for a start.
inline const StringForm* formWithRoom(const Machine& m, const ArgForm& f) {
  if (m.msp < m.vsp || static_cast<uint16_t>(m.msp - m.vsp) < kRoom) return nullptr;
  return &m.decoded->strings->form[&f - m.decoded->args];
}

}  // namespace

// Writes at `out` the bytes of the fraction x as it lies on the value stack,
// in the compact form the decimal path pushes it (integer-digit count,
// fraction-digit count, sign, the packed digits from the first non-zero
// byte, the length, type 5); their count (at most 14).
int fractionBytes(const Value& x, uint8_t* out) {
  uint64_t mag = x.v < 0 ? 0 - static_cast<uint64_t>(x.v) : static_cast<uint64_t>(x.v);
  int sig = 0;
  for (uint64_t w = mag; w; w /= 10) ++sig;
  int kept = sig ? (sig + 1) / 2 : 1;
  out[0] = static_cast<uint8_t>(sig > x.frac ? sig - x.frac : 0);
  out[1] = x.frac;
  out[2] = x.v < 0 ? 1 : 0;
  for (int i = kept - 1; i >= 0; --i, mag /= 100) out[3 + i] = kBinaryToBcd.v[mag % 100];
  out[3 + kept] = static_cast<uint8_t>(3 + kept);
  out[4 + kept] = kTypeDecimal;
  return 5 + kept;
}

bool stringNumber(const Value& x, int64_t* v) {
  if (x.kind == kNumericText) return wholeRecord(x.s - 2, v);
  if (x.kind == kFraction) return false;
  return canonicalWhole(x.s, x.len, v);
}

[[gnu::noinline]] bool runStringSet(Machine& m, const ArgForm& f) {
  const StringForm* s = formWithRoom(m, f);
  if (!s) return false;
  int64_t sub = 0;
  if (f.targetSub.kind != kNoSubscript && !subscriptValue(m, f.targetSub, &sub)) return false;
  Eval e{m, f, *s, m.decoded->strings->scratch};
  Value r;
  if (!e.run(&r) || !e.roomThere()) return false;
  if (r.kind == kNumberValue) {
    Native n;
    n.v = r.v;
    n.decimal = r.decimal;
    storeNumber(m, f, sub, n);
  } else if (r.kind == kFraction) {
    uint8_t bytes[16];
    storeValueBytes(m, f, sub, bytes, static_cast<uint8_t>(fractionBytes(r, bytes)));
  } else {
    storeString(m, f, sub, r.s, r.len);
  }
  return true;
}

[[gnu::noinline]] bool runStringIf(Machine& m, const ArgForm& f, bool* truth) {
  const StringForm* s = formWithRoom(m, f);
  if (!s) return false;
  Eval e{m, f, *s, m.decoded->strings->scratch};
  Value r;
  int64_t v;
  if (!e.run(&r) || !e.roomThere() || !numberOf(r, &v)) return false;
  passArgument(m, f);
  *truth = v != 0;
  m.argForm = *truth ? 1 : 0;
  return true;
}

}  // namespace tessera::engine
