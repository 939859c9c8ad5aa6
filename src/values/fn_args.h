// Small argument helpers shared by the intrinsic function handlers.  A
// handler starts with the text pointer after "(" and leaves it after ")".
#pragma once

#include <cstdint>

#include "base/char_class.h"
#include "base/errors.h"
#include "values/eval.h"
#include "values/value_stack.h"
#include "values/whole_literal.h"
#include "variables/simple_name.h"

namespace tessera {

// Steps past a "," when one follows; true when it did.
inline bool optionalComma(Machine& m) {
  if (m.cc != kClsComma) return false;
  advance(m);
  return true;
}

// A "," that must follow (error 22).
inline void requireComma(Machine& m) {
  if (m.cc != kClsComma) raise(m, kErrComma);
  advance(m);
}

// The ")" that ends the argument list (error 12).
inline void closeArgs(Machine& m) {
  if (m.cc != kClsRParen) raise(m, kErrParen);
  advance(m);
}

// The nesting account the evaluator takes for each expression; an argument
// read here directly takes the same, so a full stack fails alike.
constexpr uint16_t kExpressionNest = 16;

// A literal of one to nine digits that is the whole argument (a "," or ")"
// follows): its value in *v and the text pointer after it; false, with
// nothing consumed, for anything else or in skip mode.
inline bool digitsArg(Machine& m, int32_t* v) {
  if (m.cc != kClsDigit || m.skip) return false;
  WholeLiteral lit;
  if (!scanWholeLiteral(m, lit)) return false;
  uint8_t after = kCharClass[m.mem[static_cast<uint16_t>(m.tp + lit.chars)]];
  if (after != kClsComma && after != kClsRParen) return false;
  Nest nest(m, kExpressionNest);
  m.tp = static_cast<uint16_t>(m.tp + lit.chars);
  m.cc = after;
  m.match = 1;
  *v = static_cast<int32_t>(lit.value);
  return true;
}

// An integer argument: a plain digit literal directly, anything else through
// the evaluator.
inline int32_t intArg(Machine& m) {
  int32_t v;
  if (digitsArg(m, &v)) return v;
  return evalIntValue(m);
}

// The longest string literal taken directly: with the nesting account, its
// characters and length bytes always fit below the machine stack.
constexpr int kDirectLiteral = kHeadroom - 2;

// A short literal without doubled quotes that is the whole argument,
// pushed directly; false, with nothing consumed, for anything else.
inline bool literalArg(Machine& m) {
  if (m.cc != kClsQuote || m.skip) return false;
  const uint8_t* t = m.mem + m.tp + 1;
  int n = 0;
  while (n <= kDirectLiteral && t[n] != '"' && kCharClass[t[n]] >= kClsLower &&
         kCharClass[t[n]] <= kClsRBrace)
    ++n;
  uint8_t after = t[n] == '"' ? kCharClass[t[n + 1]] : uint8_t{kClsEnd};
  if (n > kDirectLiteral || (after != kClsComma && after != kClsRParen)) return false;
  Nest nest(m, kExpressionNest);
  uint8_t* o = m.mem + m.vsp;
  for (int i = 0; i < n; ++i) o[i] = t[i];
  o[n] = static_cast<uint8_t>(n);
  o[n + 1] = kTypeString;
  m.vsp = static_cast<uint16_t>(m.vsp + n + 2);
  m.tp = static_cast<uint16_t>(m.tp + n + 2);
  m.cc = after;
  m.match = 1;
  return true;
}

// A string argument: a short literal directly, anything else through the
// evaluator.
inline void stringArg(Machine& m) {
  if (!literalArg(m)) evalString(m);
}

// The characters of a text value (type 1, 2 or 3) on top of the stack.
struct TopText {
  uint16_t start;  // first character; the value's lowest byte
  uint8_t len;
};
inline TopText topText(Machine& m) {
  uint8_t len = topLen(m);
  int below = topType(m) == kTypeNumText ? 3 : 2;  // the fraction-digit count byte
  return {static_cast<uint16_t>(m.vsp - below - len), len};
}

// The text value lying just below the one that starts at `above`.
inline TopText textBelow(Machine& m, uint16_t above) {
  m.vsp = above;
  return topText(m);
}

// A text argument as a handler reads it: where its value lies on the stack
// and where its characters are.  They are at `at` unless the argument was a
// plain local name, whose characters stay in the variable's record (the
// stack top is then where the value ends; only its length and type bytes
// are written there).
struct ArgText {
  uint16_t at;     // the value's first byte on the stack
  uint16_t chars;  // its characters: `at`, or inside a variable's record
  uint8_t len;
};

// The text arguments of one call (at most two) whose characters are still
// in records.
// Before an argument goes through the evaluator they are copied to the
// stack, so that nothing the evaluator does can change what they stand for.
struct RecordTextArgs {
  ArgText* held[2];
  int count = 0;
  // Copies the held characters to their places on the stack.
  void settle(Machine& m) {
    for (int i = 0; i < count; ++i) {
      ArgText& a = *held[i];
      copyBytes(m.mem + a.at, m.mem + a.chars, a.len);
      a.chars = a.at;
    }
    count = 0;
  }
};

// Characters of the plain local name that is the whole argument (a "," or
// ")" follows); 0 for anything else or in skip mode.
inline int wholeLocalName(const Machine& m) {
  if (m.skip || (m.cc != kClsLower && m.cc != kClsUpper && m.cc != kClsPercent)) return 0;
  int n = simpleNameLength(m);
  if (n == 0) return 0;
  uint8_t after = kCharClass[m.mem[static_cast<uint16_t>(m.tp + n)]];
  return after == kClsComma || after == kClsRParen ? n : 0;
}

// Reads a text argument that is one plain local name as the evaluator reads
// an expression made of it alone, with the same stack checks, errors and
// nesting account; a text value is held in its record.  False, with nothing
// consumed, for any other argument.
bool localTextArg(Machine& m, RecordTextArgs& h, ArgText& out);

// Any other text argument: a short literal directly, anything else
// through the evaluator once the held arguments are settled.
void otherTextArg(Machine& m, RecordTextArgs& h, ArgText& out);

// A text argument: a plain local name in place, or any other.
inline void textArg(Machine& m, RecordTextArgs& h, ArgText& out) {
  if (!localTextArg(m, h, out)) otherTextArg(m, h, out);
}

// An integer argument after text arguments that may be held.
inline int32_t intArg(Machine& m, RecordTextArgs& h) {
  int32_t v;
  if (digitsArg(m, &v)) return v;
  h.settle(m);
  return evalIntValue(m);
}

// Replaces everything from `base` up by the `count` bytes at `from` (at or
// above base) as a string value.
inline void keepAsString(Machine& m, uint16_t base, uint16_t from, int count) {
  moveDown(m, from, base, static_cast<uint16_t>(count));
  pushLenType(m, static_cast<uint8_t>(count), kTypeString);
}

}  // namespace tessera
