// The format controls ! # ?n and the writing of values, shared by WRITE,
// READ, the listings and ZOPTION.  They keep $X and $Y of the current device.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

void formatNewLine(Machine& m);   // CR LF, $X := 0, $Y + 1
void formatNewPage(Machine& m);   // CR, clear screen or FF, $X := $Y := 0
void formatTab(Machine& m, int32_t column);
// Sends the top value as text through the output entry, adds its length to
// $X and removes it.
void writeValue(Machine& m);
// Sends n characters and adds n to $X.
void writeText(Machine& m, const uint8_t* s, uint16_t n);

// Parses one format argument (a run of ! and #, then at most one ?n; or ?n
// alone) and carries it out unless in skip mode.  False when none is here.
bool formatArgument(Machine& m);

}  // namespace tessera
