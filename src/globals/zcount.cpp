// $ZCOUNT: the free blocks of the global file, as text.
#include "core/handlers.h"
#include "base/partition.h"
#include "globals/globals.h"
#include "values/value_stack.h"

namespace tessera {

void svZCount(Machine& m) {
  if (m.skip) return;
  uint16_t n = globalsFreeCount(m);
  uint8_t digits[5];
  int k = 5;
  do {
    digits[--k] = static_cast<uint8_t>('0' + n % 10);
    n = static_cast<uint16_t>(n / 10);
  } while (n != 0);
  pushString(m, digits + k, static_cast<uint8_t>(5 - k));
}

}  // namespace tessera
