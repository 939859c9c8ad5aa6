// The interpreter program: no arguments, the console on stdin and stdout.
#include <memory>

#include "base/partition.h"
#include "core/startup.h"
#include "host/posix_host.h"

int main() {
  tessera::PosixHost host;
  auto machine = std::make_unique<tessera::Machine>();
  return tessera::runInterpreter(*machine, host, tessera::builtinConfig());
}
