// LOCK: parsed and evaluated, locking nothing; a timeout sets $TEST to 1.
#include "core/args.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "core/handlers.h"
#include "base/partition.h"
#include "variables/reference.h"

namespace tessera {

namespace {

// One lock name: parsed, its subscripts evaluated, then discarded.
void lockName(Machine& m) {
  parseReference(m, kParseLockName);
  if (!m.skip) m.vsp = refStartBelow(m, static_cast<uint16_t>(m.vsp - 1));
}

// One LOCK argument: a name or "(" names ")", then an optional timeout.
void lockArgument(Machine& m) {
  if (m.cc == kClsLParen) {
    advance(m);
    for (;;) {
      lockName(m);
      if (m.cc == kClsComma) {
        advance(m);
        continue;
      }
      if (m.cc != kClsRParen) raise(m, kErrParen);
      advance(m);
      break;
    }
  } else {
    lockName(m);
  }
  int32_t seconds = 0;
  timeoutArg(m, &seconds, true);
}

}  // namespace

void cmdLock(Machine& m) {
  postconditional(m);
  openArgs(m);
  if (m.argForm != kArgsNoneEol && m.argForm != kArgsNoneSpaces) {
    bool first = true;
    do {
      if (!(first && m.argForm == kArgsSkipIndirect)) lockArgument(m);
      first = false;
    } while (!argSeparator(m));
  }
  commandDone(m);
}

}  // namespace tessera
