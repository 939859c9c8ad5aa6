// The expression evaluator.  No tokens, no tree: each construct is
// recognised character by character and acted on at once on the value stack.
// Binary operators have no precedence; only parentheses group.
#include "values/eval.h"

#include "core/char_class.h"
#include "core/errors.h"
#include "core/lookup.h"
#include "core/partition.h"
#include "decimal/arith.h"
#include "decimal/conversions.h"
#include "decimal/numeric_text.h"
#include "values/string_ops.h"
#include "values/value_stack.h"
#include "variables/reference.h"

namespace tessera {

void patternMatch(Machine& m, bool negated);

namespace {

void expression(Machine& m);

// Skips a numeric literal in skip mode: only its syntax is checked.
void skipNumericLiteral(Machine& m) {
  bool digits = false;
  while (m.cc == kClsDigit) {
    digits = true;
    advance(m);
  }
  if (m.cc == kClsDot) {
    advance(m);
    while (m.cc == kClsDigit) {
      digits = true;
      advance(m);
    }
  }
  if (!digits) raise(m, kErrOperand);
  if (cur(m) == 'E') {
    advance(m);
    if (m.cc == kClsPlus || m.cc == kClsMinus) advance(m);
    if (m.cc != kClsDigit) raise(m, kErrNumber);
    while (m.cc == kClsDigit) advance(m);
  }
}

// A string literal: the text between quotes, "" standing for one quote.
void stringLiteral(Machine& m) {
  advance(m);
  uint16_t start = m.vsp;
  int len = 0;
  bool push = m.skip == 0;
  for (;;) {
    uint8_t c = cur(m);
    if (c == '"') {
      advance(m);
      if (cur(m) != '"') break;
    } else if (m.cc < kClsLower || m.cc > kClsRBrace) {
      raise(m, kErrLiteral);
    }
    if (push) {
      if (len == 255) raise(m, kErrTooLong);
      m.mem[m.vsp++] = c;
      checkOverflow(m);
    }
    ++len;
    advance(m);
  }
  if (push) {
    pushLenType(m, static_cast<uint8_t>(len), kTypeString);
    (void)start;
  }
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

// One operand with its unary operators.
void operand(Machine& m) {
  uint8_t ops[256];
  int n = 0;
  while (m.cc == kClsApos || m.cc == kClsPlus || m.cc == kClsMinus) {
    if (n < 255) ops[n++] = m.cc;
    advance(m);
  }
  switch (m.cc) {
    case kClsLParen:
      advance(m);
      expression(m);
      expect(m, kClsRParen, kErrParen);
      break;
    case kClsDigit:
    case kClsDot:
      if (m.skip) {
        skipNumericLiteral(m);
      } else {
        parseNumericLiteral(m);
        if (!m.match) raise(m, kErrOperand);
      }
      break;
    case kClsQuote:
      stringLiteral(m);
      break;
    case kClsDollar: {
      advance(m);
      Handler h = lookupDollar(m);
      h(m);
      break;
    }
    case kClsLower:
    case kClsUpper:
    case kClsPercent:
    case kClsAt:
    case kClsCaret:
      pushVariableValue(m);
      break;
    default:
      raise(m, kErrOperand);
  }
  if (n && !m.skip) applyUnary(m, ops, n);
}

// Applies the binary operator below the right operand.
void applyBinary(Machine& m, uint8_t op) {
  uint8_t base = op >= kNegated ? static_cast<uint8_t>(op - kNegated) : op;
  if (base <= kClsGreater) {
    toNumber(m);
    applyNumericOp(m);
  } else {
    toString(m);
    applyStringOp(m, op);
  }
}

// A binary operator and its right operand.
void binary(Machine& m, uint8_t op) {
  uint8_t base = op >= kNegated ? static_cast<uint8_t>(op - kNegated) : op;
  if (!m.skip) {
    if (base <= kClsGreater) {
      toNumber(m);
    } else {
      toString(m);
    }
    pushByte(m, op);
  }
  advance(m);
  operand(m);
  if (!m.skip) applyBinary(m, op);
}

void expression(Machine& m) {
  Nest nest(m, 16);
  operand(m);
  for (;;) {
    uint8_t c = m.cc;
    if (c >= kClsPlus && c <= kClsUnderscore) {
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
  expression(m);
  if (!m.skip) toNumber(m);
  m.match = 1;
}

void evalInteger(Machine& m) {
  expression(m);
  if (!m.skip) toInteger(m);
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
  expression(m);
  m.match = 1;
  if (m.skip) return 0;
  toInteger(m);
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
