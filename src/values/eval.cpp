// The expression evaluator.  No tokens, no tree: each construct is
// recognised character by character and acted on at once on the value stack.
// Binary operators have no precedence; only parentheses group.
#include "values/eval.h"

#include <bit>
#include <cstring>

#include "base/assert.h"
#include "base/bytes.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "core/lookup.h"
#include "base/partition.h"
#include "decimal/arith.h"
#include "decimal/conversions.h"
#include "decimal/fast_path.h"
#include "decimal/integer_ops.h"
#include "decimal/numeric_text.h"
#include "values/string_ops.h"
#include "values/whole_literal.h"
#include "values/value_stack.h"
#include "variables/reference.h"
#include "variables/simple_name.h"
#include "variables/symbols.h"

namespace tessera {

void patternMatch(Machine& m, bool negated);

namespace {

void expression(Machine& m, bool wantNumber = false);

// Fills in the length of the scanned literal's canonical text and the
// digits written while it is built (leading and trailing zeros apart).
void measureWholeLiteral(const Machine& m, WholeLiteral& s) {
  const uint8_t* t = m.mem + m.tp;
  if (s.value == 0) {
    s.len = 1;
    s.stored = 0;
    return;
  }
  int n = s.chars, lead = 0, trail = 0;
  while (t[lead] == '0') ++lead;
  while (t[n - 1 - trail] == '0') ++trail;
  s.len = n - lead;
  s.stored = s.len - trail;
}

// Bytes at the top that let every check a whole-number literal meets pass: its
// canonical text of at most nine digits, fraction count, length and type.
constexpr int kWholeLiteralRoom = 12;

// Passes over the literal with the stack checks its text meets while it is
// built: `room` bytes are needed at the top once it has been read.
void passWholeLiteral(Machine& m, const WholeLiteral& s, int room) {
  // room exceeds every count of digits written, so when it fits both
  // checks pass; otherwise the one that fails first is found.
  if (m.vsp + room > m.msp) {
    if (s.stored && m.vsp + s.stored - 1 >= m.msp) raise(m, kErrStack);
    m.tp = static_cast<uint16_t>(m.tp + s.chars);
    rescan(m);
    raise(m, kErrStack);
  }
  m.tp = static_cast<uint16_t>(m.tp + s.chars);
  rescan(m);
  m.match = 1;
}

// Takes the literal as the binary integer its canonical text becomes when
// converted to a number, with the stack checks that text would have met
// (all of them pass when the room for the longest such text is there).
inline void takeWholeLiteral(Machine& m, WholeLiteral& s) {
  if (m.vsp + kWholeLiteralRoom <= m.msp) {
    m.tp = static_cast<uint16_t>(m.tp + s.chars);
    rescan(m);
    m.match = 1;
    putBinary(m, static_cast<int32_t>(s.value));
    return;
  }
  measureWholeLiteral(m, s);
  passWholeLiteral(m, s, s.len + 3 > 5 ? s.len + 3 : 5);
  pushBinary(m, static_cast<int32_t>(s.value));
}

// Takes the literal as its canonical text (numeric text, no fraction).
void takeWholeLiteralText(Machine& m, WholeLiteral& s) {
  measureWholeLiteral(m, s);
  const uint8_t* digits = m.mem + m.tp + (s.chars - s.len);
  passWholeLiteral(m, s, s.len + 3);
  uint8_t* o = m.mem + m.vsp;
  for (int i = 0; i < s.len; ++i) o[i] = digits[i];
  o[s.len] = 0;
  o[s.len + 1] = static_cast<uint8_t>(s.len);
  o[s.len + 2] = kTypeNumText;
  m.vsp = static_cast<uint16_t>(m.vsp + s.len + 3);
}

// True when an operand followed by a character of class `c` is converted to
// a number next: a numeric operator follows, or the expression ends and its
// caller wants a number.
bool numberFollows(uint8_t c, bool wantNumber) {
  if (c >= kClsPlus && c <= kClsGreater) return true;
  return wantNumber && !(c >= kClsPlus && c <= kClsUnderscore) && c != kClsApos && c != kClsQuestion;
}

// True for a character that may stand inside a string literal.
inline bool literalChar(uint8_t c) {
  uint8_t cls = kCharClass[c];
  return cls >= kClsLower && cls <= kClsRBrace;
}

// The first character from `p` on that is a quote or may not stand in a
// literal (below space or above "~": the line's CR always ends the run).
// Eight characters are tested at a time while they lie inside the array.
uint16_t literalRunEnd(const Machine& m, uint16_t p) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  while (p <= kPartitionArray - 8) {
    uint64_t x;
    std::memcpy(&x, m.mem + p, 8);
    // Bit 7 of a byte ends up set when: the byte is under 0x20 (below), is
    // 0x7F (plus one, when no byte has bit 7 set already: x), or is '"'.
    uint64_t below = (x - kOnes * 0x20) & ~x;
    uint64_t q = x ^ (kOnes * '"');
    uint64_t quote = (q - kOnes) & ~q;
    uint64_t hits = (below | (x + kOnes) | x | quote) & kHigh;
    if (hits != 0) {
      // Borrows and carries can only mark bytes above the first real hit,
      // so the lowest mark (the first byte, read low first) is exact.
      return static_cast<uint16_t>(p + __builtin_ctzll(hits) / 8);
    }
    p = static_cast<uint16_t>(p + 8);
  }
  while (m.mem[p] != '"' && literalChar(m.mem[p])) p = static_cast<uint16_t>(p + 1);
  return p;
}

// Copies the run of `n` characters at `from` onto the stack as the
// characters `len`.. of a literal, with the checks each character meets in
// turn: error 11 at the 256th character, error 1 when the stack is full.
void pushLiteralRun(Machine& m, uint16_t from, int n, int len) {
  int limit = n;
  if (len + limit > 255) limit = 255 - len;
  int room = static_cast<int>(m.msp) - static_cast<int>(m.vsp);
  if (limit > room) limit = room < 0 ? 0 : room;
  if (static_cast<uint32_t>(from) + limit <= kPartitionArray) {
    copyBytes(m.mem + m.vsp, m.mem + from, static_cast<uint16_t>(limit));
  } else {
    for (int i = 0; i < limit; ++i) m.mem[static_cast<uint16_t>(m.vsp + i)] = m.mem[static_cast<uint16_t>(from + i)];
  }
  m.vsp = static_cast<uint16_t>(m.vsp + limit);
  if (limit == n) return;
  m.tp = static_cast<uint16_t>(from + limit);
  rescan(m);
  if (len + limit == 255) raise(m, kErrTooLong);
  m.mem[m.vsp++] = m.mem[m.tp];
  raise(m, kErrStack);
}

// A string literal: the text between quotes, "" standing for one quote.
void stringLiteral(Machine& m) {
  advance(m);
  int len = 0;
  bool push = m.skip == 0;
  for (;;) {
    // A run of plain characters, then a quote or a character that ends it.
    uint16_t from = m.tp;
    uint16_t p = literalRunEnd(m, from);
    int n = static_cast<uint16_t>(p - from);
    if (push && n) pushLiteralRun(m, from, n, len);
    len += n;
    m.tp = p;
    rescan(m);
    if (m.mem[p] != '"') raise(m, kErrLiteral);
    advance(m);
    if (cur(m) != '"') break;
    // A doubled quote: one quote character, then the run goes on.
    if (push) pushLiteralRun(m, m.tp, 1, len);
    ++len;
    advance(m);
  }
  if (push) pushLenType(m, static_cast<uint8_t>(len), kTypeString);
}

// Stack bytes the read of a plain local through its remembered node needs
// above its key: the key of a name of at most six characters and the
// reference's length word and marker (at most 10), then the largest value
// it writes at once.
constexpr uint32_t kRememberedReadRoom = 10 + kNumberRecordRoom;

// The read of the plain local of n characters at the text pointer whose
// node is not remembered: its key is built on the stack and searched for.
[[gnu::noinline]] void simpleLocalSearch(Machine& m, int n) {
  uint16_t key = m.vsp;
  uint16_t keyLen = takeSimpleName(m, n, key, 2);
  uint16_t refBytes = static_cast<uint16_t>(keyLen + 2);
  m.match = 1;
  bool found;
  uint16_t slot = symFind(m, key, &found);
  if (!found) {
    if (!m.undefinedReadsEmpty) raise(m, kErrUndefLocal);
    if (static_cast<uint32_t>(key) + refBytes + 2 > m.msp) raise(m, kErrStack);
    m.mem[key] = 0;
    m.mem[key + 1] = kTypeString;
    m.vsp = static_cast<uint16_t>(key + 2);
    return;
  }
  pushStoredAt(m, m.mem + symFoundValue(m, slot, keyLen), key, refBytes);
}

// Moves the text pointer past the n-character name at it.
inline void passPlainName(Machine& m, int n) {
  m.tp = static_cast<uint16_t>(m.tp + n);
  m.cc = kCharClass[m.mem[m.tp]];
  m.match = 1;
}

// The read of a plain local whose remembered node is the entry at `loc`,
// when its value is not a number the read writes at once: the key bytes,
// then the value over them, with every check and error of the general read.
[[gnu::noinline]] void pushRememberedRecord(Machine& m, int n, uint16_t loc) {
  uint16_t key = m.vsp;
  putNameKey(m, key, m.mem + m.tp, static_cast<uint16_t>(n));
  passPlainName(m, n);
  pushStoredAt(m, m.mem + static_cast<uint16_t>(loc + 4 + n), key, static_cast<uint16_t>(n + 4));
}

// Applies the unary operators (text order in ops[0..n-1]) to the top value.
void applyUnary(Machine& m, const uint8_t* ops, int n) {
  toNumber(m);
  bool negate = false, truthMode = false, truth = false;
  for (int i = n - 1; i >= 0; --i) {
    uint8_t op = ops[i];
    if (op == kClsMinus) {
      negate = !negate;
    } else if (op == kClsApos) {
      if (!truthMode) {
        truth = toTruth(m);
        truthMode = true;
      }
      truth = !truth;
      negate = false;
    }
  }
  if (truthMode) {
    pushBinary(m, truth ? (negate ? -1 : 1) : 0);
    return;
  }
  if (negate) negateNumber(m);
}

// A local variable operand.  A plain name is read as the reference parser
// and the variable fetch would read it, but with the key built in place:
// the same stack checks, errors and result.  A plain local of at most six
// characters whose node the name hint remembers is read at once: a number
// arithmetic left is written here from its record, and the key, which
// nothing reads then, is not built (expressions the decoded engine leaves
// to the text, fractions among them, take 5 % fewer instructions so).
// Subscripts, or a name that an argument indirection frame is waiting for,
// go to the reference parser.
[[gnu::noinline]] void variableOperand(Machine& m) {
  int n = m.skip ? 0 : simpleNameLength(m);
  if (n == 0) return pushVariableValue(m);
  // With less room than the remembered read needs, the search finds the
  // same node and raises the same errors.
  if (n > 6 || m.vsp + kRememberedReadRoom > m.msp || m.tp > kPartitionArray - 8) return simpleLocalSearch(m, n);
  uint16_t loc;
  if (!rememberedPlainLocal(m, m.mem + m.tp, static_cast<unsigned>(n), &loc)) return simpleLocalSearch(m, n);
  // The value where the key would be built (the key itself is not needed).
  if (!putNumberRecord(m, m.mem + static_cast<uint16_t>(loc + 4 + n), m.vsp)) return pushRememberedRecord(m, n, loc);
  passPlainName(m, n);
}

// A numeric literal operand; a whole-number one goes straight to its value.
[[gnu::noinline]] void numberOperand(Machine& m, bool numeric) {
  WholeLiteral lit;
  if (m.cc == kClsDigit && !m.skip && scanWholeLiteral(m, lit)) {
    if (numeric) {
      takeWholeLiteral(m, lit);
    } else {
      takeWholeLiteralText(m, lit);
    }
    return;
  }
  parseNumericLiteral(m);  // in skip mode it only passes over the literal
  if (!m.match) raise(m, kErrOperand);
}

// "(" expression ")".
[[gnu::noinline]] void parenOperand(Machine& m) {
  advance(m);
  expression(m);
  expect(m, kClsRParen, kErrParen);
}

// A function or special variable.
[[gnu::noinline]] void dollarOperand(Machine& m) {
  advance(m);
  Handler h = lookupDollar(m);
  h(m);
}

// An operand without unary operators.  `numeric`: the caller converts it
// to a number at once.  Each kind has a function of its own, so that this
// choice costs no stack frame.
inline void plainOperand(Machine& m, bool numeric) {
  switch (m.cc) {
    case kClsLower:
    case kClsUpper:
    case kClsPercent:
      variableOperand(m);
      return;
    case kClsAt:
    case kClsCaret:
      pushVariableValue(m);
      return;
    case kClsDigit:
    case kClsDot:
      numberOperand(m, numeric);
      return;
    case kClsLParen:
      parenOperand(m);
      return;
    case kClsQuote:
      stringLiteral(m);
      return;
    case kClsDollar:
      dollarOperand(m);
      return;
    default:
      raise(m, kErrOperand);
  }
}

// An operand after its unary operators, which are then applied to it (the
// value is a number then, so a whole-number literal goes straight to one).
[[gnu::noinline]] void unaryOperand(Machine& m) {
  uint8_t ops[256];
  int n = 0;
  while (m.cc == kClsApos || m.cc == kClsPlus || m.cc == kClsMinus) {
    if (n < 255) ops[n++] = m.cc;
    advance(m);
  }
  plainOperand(m, true);
  if (!m.skip) applyUnary(m, ops, n);
}

// One operand with its unary operators.
inline void operand(Machine& m, bool numeric = false) {
  uint8_t c = m.cc;
  if (c == kClsApos || c == kClsPlus || c == kClsMinus) {
    unaryOperand(m);
  } else {
    plainOperand(m, numeric);
  }
}

// Converts the top value to a number unless it is one.
inline void asNumber(Machine& m) {
  uint8_t t = topType(m);
  if (t != kTypeBinary && t != kTypeDecimal) toNumber(m);
}

// The left operand of the next numeric operator in a chain, when it is an
// integer whose value is known: a result the integer forms gave, or an
// operand read once.  A result may be pending: not yet written, the stack
// top already standing where it ends; its bytes are written when an operand
// needs them below it, or when the chain ends.  Only a whole-number literal
// or a plain local variable is read while a result is pending; they read
// nothing below the stack top.
struct LeftOperand {
  bool valid = false;    // value and at stand for the left operand
  bool pending = false;  // its bytes are still to be written
  bool binary = false;
  uint16_t at = 0;       // its first byte
  int64_t value = 0;
};

// Writes the pending result to its place, below what has been pushed since.
void writePending(Machine& m, LeftOperand& h) {
  if (!h.pending) return;
  uint16_t top = m.vsp;
  m.vsp = h.at;
  pushIntegerResult(m, h.value, h.binary);
  m.vsp = top;
  h.pending = false;
}

// Writes the pending result and forgets the left operand: an operand that is
// evaluated in full comes next.
inline void releaseLeft(Machine& m, LeftOperand& h) {
  writePending(m, h);
  h.valid = false;
}

// What the right operand of a numeric operator turned out to be.
enum class Right { kInteger, kNumber, kSkipped };

// A plain local variable as the right operand: an integer gives its value
// and first byte, any other number is left on the stack, anything else is
// converted (the pending result written first).
inline Right variableRight(Machine& m, LeftOperand& h, int64_t& b, uint16_t& at) {
  // Subscripts are evaluated (a valid left operand is always pending here).
  if (h.pending && simpleNameLength(m) == 0) releaseLeft(m, h);
  variableOperand(m);
  uint8_t t = topType(m);
  if (t == kTypeBinary) {
    at = static_cast<uint16_t>(m.vsp - 5);
    b = readBinary(m.mem + at);
    return Right::kInteger;
  }
  if (t == kTypeDecimal) return readIntegerAt(m, m.vsp, &b, &at) ? Right::kInteger : Right::kNumber;
  releaseLeft(m, h);
  toNumber(m);
  return Right::kNumber;
}

// Any other right operand, evaluated with the pending result written first and
// converted to a number.
Right otherRight(Machine& m, LeftOperand& h) {
  releaseLeft(m, h);
  if (m.cc == kClsLParen) {
    parenOperand(m);
  } else {
    operand(m, true);
  }
  if (m.skip) return Right::kSkipped;
  asNumber(m);
  return Right::kNumber;
}

// The right operand of a numeric operator, converted to a number; an
// integer (a literal, or a plain local holding one) gives its value and
// first byte as well.
inline Right numericOperand(Machine& m, LeftOperand& h, int64_t& b, uint16_t& at) {
  uint8_t c = m.cc;
  WholeLiteral lit;
  if (c == kClsDigit && scanWholeLiteral(m, lit)) {
    takeWholeLiteral(m, lit);
    b = lit.value;
    at = static_cast<uint16_t>(m.vsp - 5);
    return Right::kInteger;
  }
  if (c == kClsLower || c == kClsUpper || c == kClsPercent) return variableRight(m, h, b, at);
  return otherRight(m, h);
}

// Both operands on the stack binary integers in -32768..32767 and the
// operator not "/": the integer engine, as the numeric operator would
// choose it.
inline bool fastPathOperands(Machine& m, uint8_t op) {
  uint8_t base = op >= kNegated ? static_cast<uint8_t>(op - kNegated) : op;
  if (base == kClsSlash) return false;
  uint16_t r = static_cast<uint16_t>(m.vsp - 5);
  uint16_t l = static_cast<uint16_t>(r - 6);
  if (m.mem[static_cast<uint16_t>(m.vsp - 1)] != kTypeBinary || m.mem[static_cast<uint16_t>(r - 2)] != kTypeBinary)
    return false;
  int32_t b = readBinary(m.mem + r), a = readBinary(m.mem + l);
  if (a < kSmallMin || a > kSmallMax || b < kSmallMin || b > kSmallMax) return false;
  m.vsp = l;
  fastNumericOp(m, base, op >= kNegated, a, b);
  return true;
}

// Applies `op` to the left operand (valid, or read from the stack below the
// operator byte) and the integer b starting at `rightAt`, when the integer
// forms give the result, which is then kept pending (with the stack check its push
// would make) while another numeric operator follows.  False, with nothing
// changed but the left operand read, when the general way must give it.
inline bool integerApply(Machine& m, uint8_t op, LeftOperand& h, int64_t b, uint16_t rightAt) {
  if (!h.valid) {
    if (!readIntegerAt(m, static_cast<uint16_t>(rightAt - 1), &h.value, &h.at)) return false;
    h.valid = true;
  }
  int64_t r;
  bool binary;
  if (!integerStep(op, h.value, b, &r, &binary)) return false;
  if (m.cc < kClsPlus || m.cc > kClsGreater) {
    // The chain ends here: the result goes to the stack at once.
    h.pending = false;
    h.valid = false;
    m.vsp = h.at;
    pushIntegerResult(m, r, binary);
    return true;
  }
  int size = integerResultSize(r, binary);
  if (static_cast<uint32_t>(h.at) + size > m.msp) {
    m.vsp = h.at;
    raise(m, kErrStack);
  }
  h.value = r;
  h.binary = binary;
  h.pending = true;
  m.vsp = static_cast<uint16_t>(h.at + size);
  return true;
}

// A numeric operator and its right operand, and the numeric operators that
// follow at once; their integer results are kept pending between them.
[[gnu::noinline]] void numericBinary(Machine& m, uint8_t op) {
  asNumber(m);
  LeftOperand h;
  for (;;) {
    pushByte(m, op);
    advance(m);
    int64_t b;
    uint16_t rightAt;
    Right right = numericOperand(m, h, b, rightAt);
    if (right == Right::kSkipped) return;
    if (right != Right::kInteger || !integerApply(m, op, h, b, rightAt)) {
      releaseLeft(m, h);
      if (!fastPathOperands(m, op)) applyNumericOperator(m);
    }
    op = m.cc;
    if (op < kClsPlus || op > kClsGreater) break;
  }
  writePending(m, h);
}

// A binary operator and its right operand.
void binary(Machine& m, uint8_t op) {
  uint8_t base = op >= kNegated ? static_cast<uint8_t>(op - kNegated) : op;
  if (m.skip) {
    advance(m);
    operand(m, base <= kClsGreater);
    return;
  }
  if (base <= kClsGreater) {
    numericBinary(m, op);
    return;
  }
  toString(m);
  // A string comparison with a literal compares with the text in place.
  if (base != kClsUnderscore && compareWithLiteral(m, op)) return;
  pushByte(m, op);
  advance(m);
  operand(m);
  if (m.skip) return;
  toString(m);
  applyStringOp(m, op);
}

// The first operand; a whole-number literal goes straight to a binary integer when
// it is converted to a number next.
void firstOperand(Machine& m, bool wantNumber) {
  WholeLiteral lit;
  if (m.cc == kClsDigit && !m.skip && scanWholeLiteral(m, lit)) {
    if (numberFollows(kCharClass[m.mem[static_cast<uint16_t>(m.tp + lit.chars)]], wantNumber)) {
      takeWholeLiteral(m, lit);
    } else {
      takeWholeLiteralText(m, lit);
    }
    return;
  }
  operand(m);
}

void expression(Machine& m, bool wantNumber) {
  Nest nest(m, 16);
  firstOperand(m, wantNumber);
  for (;;) {
    uint8_t c = m.cc;
    if (c >= kClsPlus && c <= kClsGreater && !m.skip) {
      numericBinary(m, c);
    } else if (c >= kClsPlus && c <= kClsUnderscore) {
      binary(m, c);
    } else if (c == kClsApos) {
      advance(m);
      if (m.cc >= kClsAmp && m.cc <= kClsEqual) {
        binary(m, static_cast<uint8_t>(m.cc + kNegated));
      } else if (m.cc == kClsQuestion) {
        advance(m);
        if (!m.skip) toString(m);
        patternMatch(m, true);
      } else {
        raise(m, kErrApostrophe);
      }
    } else if (c == kClsQuestion) {
      advance(m);
      if (!m.skip) toString(m);
      patternMatch(m, false);
    } else {
      return;
    }
  }
}

}  // namespace

void evaluate(Machine& m) {
  expression(m);
  m.match = 1;
}

void evalString(Machine& m) {
  expression(m);
  if (!m.skip) toString(m);
  m.match = 1;
}

void evalNumber(Machine& m) {
  expression(m, true);
  if (!m.skip) asNumber(m);
  m.match = 1;
}

void evalInteger(Machine& m) {
  expression(m, true);
  if (!m.skip && topType(m) != kTypeBinary) toInteger(m);
  m.match = 1;
}

bool evalTruth(Machine& m) {
  expression(m);
  m.match = 1;
  if (m.skip) {
    m.argForm = 1;
    return true;
  }
  return toTruth(m);
}

int32_t evalIntValue(Machine& m) {
  expression(m, true);
  m.match = 1;
  if (m.skip) return 0;
  if (topType(m) != kTypeBinary) toInteger(m);
  return popBinary(m);
}

void evalAtom(Machine& m) {
  Nest nest(m, 16);
  operand(m);
}

void expect(Machine& m, uint8_t cls, int err) {
  if (m.cc != cls) raise(m, err);
  advance(m);
}

}  // namespace tessera
