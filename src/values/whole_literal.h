// Whole-number literals: a numeric literal of one to nine digits without a
// fraction or an exponent, read at the text pointer by one scanner for the
// evaluator and the function arguments.
#pragma once

#include <cstdint>

#include "base/partition.h"

namespace tessera {

// Such a literal as scanned, with what the evaluator measures of it.
struct WholeLiteral {
  int chars;      // characters of the literal
  int len;        // characters of its canonical text
  int stored;     // digits written while the text is built
  uint32_t value;
};

// Reads such a literal at the text pointer, which is on a digit, without
// consuming it (its value and its characters only); false for any other
// literal.
inline bool scanWholeLiteral(const Machine& m, WholeLiteral& s) {
  const uint8_t* t = m.mem + m.tp;
  int n = 0;
  uint32_t v = 0;
  for (; t[n] >= '0' && t[n] <= '9'; ++n) {
    if (n == 9) return false;
    v = v * 10 + (t[n] - '0');
  }
  if (t[n] == '.' || t[n] == 'E') return false;
  s.chars = n;
  s.value = v;
  return true;
}

}  // namespace tessera
