// Numeric literals: read at the text pointer and pushed as canonical text.
#include "base/char_class.h"
#include "base/partition.h"
#include "decimal/numeric_scan.h"
#include "decimal/numeric_text.h"
#include "values/value_stack.h"

namespace tessera {

// Reads the literal at the text pointer; in skip mode only passes over it.
void parseNumericLiteral(Machine& m) {
  NumScan s;
  s.pos = m.tp;
  s.out = m.vsp;
  s.store = s.checkValue = (m.skip == 0);
  s.literal = true;
  scanNumber(m, s, kPartitionArray);
  m.tp = static_cast<uint16_t>(s.pos);
  rescan(m);
  m.match = s.found ? 1 : 0;
  if (!s.found || m.skip) return;
  uint8_t frac = 0;
  int len = emitCanonical(m, s, false, &frac);
  uint8_t* o = m.mem + s.out;
  o[len] = frac;
  o[len + 1] = static_cast<uint8_t>(len);
  o[len + 2] = kTypeNumText;
  m.vsp = static_cast<uint16_t>(s.out + len + 3);
}

}  // namespace tessera
