// The output entry and the device selection.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// Puts the device table into its start-up state.
void devicesInit(Machine& m);
// Makes entry n the selected entry.
void selectDevice(Machine& m, uint8_t n);
// Writes one character to the current device ($IO); never changes $X or $Y.
void outputChar(Machine& m, uint8_t c);
// Flushes what the host buffers (before waits and at exit).
void outputFlush(Machine& m);

}  // namespace tessera
