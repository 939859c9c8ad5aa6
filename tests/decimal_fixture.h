// Helpers for the value stack and number tests: a machine with an empty
// stack, texts to parse, and reading values back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "base/char_class.h"
#include "base/errors.h"
#include "base/partition.h"
#include "decimal/conversions.h"
#include "decimal/decimal.h"
#include "decimal/numeric_text.h"
#include "values/value_stack.h"

namespace tessera::testing {

// Where test texts are placed (above the stack area).
constexpr uint16_t kTextAt = 0x2000;

inline std::unique_ptr<Machine> newMachine() {
  auto m = std::make_unique<Machine>();
  m->vsp = kStackArea;
  m->msp = kStackEnd;
  return m;
}

// Places `text` and a CR at kTextAt and points the text pointer at it.
inline void setText(Machine& m, const std::string& text) {
  std::memcpy(m.mem + kTextAt, text.data(), text.size());
  m.mem[kTextAt + text.size()] = '\r';
  m.tp = kTextAt;
  rescan(m);
}

// The error number raised by f, or -1 when it returns normally.
inline int errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const MError& e) {
    return e.code;
  }
  return -1;
}

inline void pushText(Machine& m, const std::string& s) { pushCString(m, s.c_str()); }

// The characters of the text value on top of the stack (types 1, 2, 3).
inline std::string topText(Machine& m) {
  uint16_t start = topStart(m);
  return std::string(reinterpret_cast<const char*>(m.mem + start), topLen(m));
}

// Converts the top value to a string and pops it.
inline std::string popAsText(Machine& m) {
  toString(m);
  std::string s = topText(m);
  dropValue(m);
  return s;
}

// Pushes the number that the text reads as (a binary integer or decimal).
inline void pushNumber(Machine& m, const std::string& text) {
  pushText(m, text);
  toNumber(m);
}

// The expanded decimal number that the text reads as.
inline Decimal decimalOf(Machine& m, const std::string& text) {
  pushText(m, text);
  interpretAsNumber(m);
  Decimal d;
  textToDecimal(m, d);
  return d;
}

// The canonical text of a decimal number.
inline std::string textOf(Machine& m, const Decimal& d) {
  pushDecimalText(m, d);
  return popAsText(m);
}

}  // namespace tessera::testing
