// The serial line: line input, character input with timeouts, status.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// One character from the serial line.  While none is waiting the keyboard
// is polled for break (as between commands).  A timed read whose deadline
// passes clears $TEST and returns LF.
uint8_t serialCharInput(Machine& m);
// Fills the serial buffer up to and including an LF, or until 255 or the
// READ length limit characters; returns the count before the LF.  A timeout
// ends the line with CR LF.  Clears the timed-read flag at the end.
int serialLineInput(Machine& m);
// True when a received character is waiting.
bool serialStatus(Machine& m);

}  // namespace tessera
