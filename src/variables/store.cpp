// The store shared by SET, READ and FOR.
#include "base/partition.h"
#include "decimal/conversions.h"
#include "values/value_stack.h"
#include "variables/global_access.h"
#include "variables/naked.h"
#include "variables/reference.h"
#include "variables/symbols.h"

namespace tessera {

void storeVariable(Machine& m, uint16_t ref, uint8_t kind) {
  // A numeric text of 255 characters has no room for its fraction-digit
  // count in a stored record (the record length is one byte); it is kept as
  // the string it also is.
  if (topType(m) == kTypeNumText && topLen(m) == 255) toString(m);
  if (kind == kRefGlobal) {
    globalStore(m, resolveGlobalKey(m, ref));
    return;
  }
  symStore(m, ref);
}

}  // namespace tessera
