// Default eviction hooks, used until the block cache and the routine cache
// provide their own (a strong definition elsewhere replaces these).
#include "variables/pool.h"

namespace tessera {

__attribute__((weak)) void blockBufferEvicted(Machine&, uint16_t) {}
__attribute__((weak)) void routineObjectEvicted(Machine&, uint16_t) {}

}  // namespace tessera
