// Small argument helpers shared by the intrinsic function handlers.  A
// handler starts with the text pointer after "(" and leaves it after ")".
#pragma once

#include <cstdint>

#include "core/char_class.h"
#include "core/errors.h"
#include "values/eval.h"
#include "values/value_stack.h"

namespace tessera {

// Steps past a "," when one follows; true when it did.
inline bool optionalComma(Machine& m) {
  if (m.cc != kClsComma) return false;
  advance(m);
  return true;
}

// A "," that must follow (error 22).
inline void requireComma(Machine& m) { expect(m, kClsComma, kErrComma); }

// The ")" that ends the argument list (error 12).
inline void closeArgs(Machine& m) { expect(m, kClsRParen, kErrParen); }

// The characters of a text value (type 1, 2 or 3) on top of the stack.
struct TopText {
  uint16_t start;  // first character; the value's lowest byte
  uint8_t len;
};
inline TopText topText(Machine& m) { return {topStart(m), topLen(m)}; }

// The text value lying just below the one that starts at `above`.
inline TopText textBelow(Machine& m, uint16_t above) {
  m.vsp = above;
  return topText(m);
}

// Replaces everything from `base` up by the `count` bytes at `from` (at or
// above base) as a string value.
inline void keepAsString(Machine& m, uint16_t base, uint16_t from, int count) {
  moveDown(m, from, base, static_cast<uint16_t>(count));
  pushLenType(m, static_cast<uint8_t>(count), kTypeString);
}

}  // namespace tessera
