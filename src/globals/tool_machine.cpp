// A machine for the global-file tools.
#include "globals/tool_machine.h"

#include <cstring>

#include "base/config_block.h"
#include "base/partition.h"
#include "core/startup.h"
#include "variables/pool.h"

namespace tessera {

std::unique_ptr<Machine> makeToolMachine(Host& host) {
  auto m = std::make_unique<Machine>();
  // Only the pointer is kept, so the host must outlive the machine.
  m->host = &host;
  m->top = static_cast<uint16_t>(kPartitionTop);
  m->routineSize = 256;
  std::memcpy(m->mem + kConfigCopy, builtinConfig(), kConfigSize);
  m->globalsDrive = 2;
  // Returning null here lets the unique_ptr free the half-built machine, so callers must test the
  // result before use.
  if (!poolInit(*m)) return nullptr;
  m->vsp = kStackArea;
  m->msp = kStackEnd;
  return m;
}

}  // namespace tessera
