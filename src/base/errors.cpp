// Raising an error: the first steps happen here, at the point of detection;
// the trap or the report follow where the exception is caught.
#include "base/errors.h"

#include "base/partition.h"

namespace tessera {

void raise(Machine& m, int code) {
  if (code == kErrStack) {
    // The stacks met: the report needs room, and error 1 always reaches the
    // top level.  The frames stay readable where they are.
    m.trapArmed = false;
    m.breakDepth = 0;
  }
  if (m.savedPosFlag) {
    m.tp = m.savedPos;
    m.savedPosFlag = false;
  }
  throw MError{code};
}

}  // namespace tessera
