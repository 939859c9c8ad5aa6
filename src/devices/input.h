// The input entry: the next character of the selected device.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// Returns the next character from the selected entry's buffer, refilling it
// when it is used up (count = limit): the console by line input, the serial
// line by serial line input, a file device by its next record (writing
// back unwritten output first).  A Ctrl-Z is returned but not consumed.
// The printer has no input: Ctrl-Z.
uint8_t inputChar(Machine& m);

// Marks the selected entry's buffer used up, so that the next inputChar
// reads afresh.
void forceRefill(Machine& m);

}  // namespace tessera
