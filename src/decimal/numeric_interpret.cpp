// The numeric interpretation of a string: its leading signs and the number
// that starts it; anything else reads as 0.
#include "core/partition.h"
#include "decimal/numeric_scan.h"
#include "decimal/numeric_text.h"
#include "values/value_stack.h"

namespace tessera {

namespace {
inline bool startsNumber(uint8_t c) { return (c >= '0' && c <= '9') || c == '.'; }
}  // namespace

// Replaces the text on top of the stack by its numeric text (type 1).
void interpretAsNumber(Machine& m) {
  if (topType(m) == kTypeNumText) return;
  uint8_t len = topLen(m);
  uint16_t start = static_cast<uint16_t>(m.vsp - 2 - len);
  uint32_t p = start, end = start + len;
  bool negative = false;
  for (; p < end && (m.mem[p] == '+' || m.mem[p] == '-'); ++p)
    if (m.mem[p] == '-') negative = !negative;
  NumScan s;
  s.pos = p;
  s.out = m.vsp;
  s.literal = false;
  if (p < end && startsNumber(m.mem[p])) scanNumber(m, s, end);
  uint8_t frac = 0;
  int n = emitCanonical(m, s, negative, &frac);
  std::memmove(m.mem + start, m.mem + s.out, n);
  uint8_t* o = m.mem + start;
  o[n] = frac;
  o[n + 1] = static_cast<uint8_t>(n);
  o[n + 2] = kTypeNumText;
  m.vsp = static_cast<uint16_t>(start + n + 3);
}

}  // namespace tessera
