// The four value conversions, each applied to the value on top of the stack.
#pragma once

#include <cstdint>

#include "base/partition.h"

namespace tessera {

// -> text: type 4 gives integer text (2), all else type 3.  A string (the
// usual case: type 3 in the top byte) is left as it is without a call.
void toStringSlow(Machine& m);
inline void toString(Machine& m) {
  if (m.mem[static_cast<uint16_t>(m.vsp - 1)] != 3) toStringSlow(m);
}
void toNumber(Machine& m);   // -> binary integer (type 4) or decimal (type 5)
void toInteger(Machine& m);  // -> binary integer, truncating; error 2 outside 32 bits
bool toTruth(Machine& m);    // consumes the value; also sets m.argForm to 1 or 0

// Convenience: convert and pop.
int32_t popInteger(Machine& m);  // toInteger then pop

}  // namespace tessera
