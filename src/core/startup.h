// Bringing the interpreter up and running it to its end.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;
class Host;

// Runs the interpreter on `host` with the given 361-byte config block (the
// executable passes its own linked-in block).  Returns the exit status when
// the interpreter ends (HALT, the end of a start-up run, EOF, a signal).
int runInterpreter(Machine& m, Host& host, const uint8_t* configBlock);

// The config block as linked into this executable.
const uint8_t* builtinConfig();

}  // namespace tessera
