// A machine of its own for the tools that work on a global file outside the
// interpreter (tessera-gdb, repair): the whole pool serves the block cache.
#pragma once

#include <memory>

namespace tessera {

struct Machine;
class Host;

// A machine bound to `host` with a small routine area and the rest of the
// partition as storage pool; null when the layout does not fit.
std::unique_ptr<Machine> makeToolMachine(Host& host);

}  // namespace tessera
