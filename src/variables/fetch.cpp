// Fetching the value of a variable.
#include "base/errors.h"
#include "base/partition.h"
#include "values/value_stack.h"
#include "variables/global_access.h"
#include "variables/key_match.h"
#include "variables/naked.h"
#include "variables/reference.h"
#include "variables/symbols.h"

namespace tessera {

namespace {

// The value of an undefined variable: the empty string, or `err`.
void undefined(Machine& m, int err) {
  if (!m.undefinedReadsEmpty) raise(m, err);
  pushLenType(m, 0, kTypeString);
}

}  // namespace

void fetchVariable(Machine& m, uint16_t ref, uint8_t kind) {
  if (kind == kRefGlobal) {
    uint16_t key = resolveGlobalKey(m, ref);
    if (!globalFetch(m, key)) undefined(m, kErrUndefGlobal);
    return;
  }
  bool found;
  uint16_t slot = symFind(m, ref, &found);
  if (!found) {
    undefined(m, kErrUndefLocal);
    return;
  }
  pushStored(m, m.mem + symValue(m, slot));
}

void pushVariableValue(Machine& m) {
  uint8_t kind = parseRef(m);
  if (kind == 0) raise(m, kErrName);
  if (m.skip) return;
  uint16_t end = m.vsp;
  uint16_t ref = refStartBelow(m, end);
  if (kind == kRefLocal) {
    // A defined local goes straight where its reference was, with the stack
    // check of a push above the reference.
    bool found;
    uint16_t keyLen = static_cast<uint16_t>(end - 2 - ref);
    uint16_t slot = findLocal(m, ref, keyLen, symHint(m, ref), &found);
    if (found) {
      uint16_t value = symFoundValue(m, slot, keyLen);
      pushStoredAt(m, m.mem + value, ref, static_cast<uint16_t>(end - ref));
      return;
    }
  }
  fetchVariable(m, ref, kind);
  moveDown(m, end, ref, static_cast<uint16_t>(m.vsp - end));
}

}  // namespace tessera
