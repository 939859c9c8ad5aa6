// Forget all: every owner of remembered state drops its own.
#include "core/remembered.h"

#include <cstring>

#include "core/partition.h"
#include "engine/decoded.h"
#include "globals/block_cache.h"
#include "routines/routine_area.h"
#include "values/pattern.h"

namespace tessera {

void forgetRemembered(Machine& m) {
  std::memset(m.sym.hint, 0, sizeof m.sym.hint);
  // Every entry location and node position kept under these counters
  // (decoded SETs, the FOR step, the remembered node) is looked up afresh.
  ++m.sym.gen;
  ++m.sym.shape;
  globals::forgetGlobalHints(m);
  forgetRoutineNotes(m);
  forgetPatterns();
  engine::forgetDecoded(m);
}

}  // namespace tessera
