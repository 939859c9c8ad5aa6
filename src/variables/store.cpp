// The store shared by SET, READ and FOR.
#include "core/partition.h"
#include "variables/global_access.h"
#include "variables/naked.h"
#include "variables/reference.h"
#include "variables/symbols.h"

namespace tessera {

void storeVariable(Machine& m, uint16_t ref, uint8_t kind) {
  if (kind == kRefGlobal) {
    globalStore(m, resolveGlobalKey(m, ref));
    return;
  }
  symStore(m, ref);
}

}  // namespace tessera
