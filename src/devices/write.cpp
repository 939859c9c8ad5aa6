// WRITE: expressions, *n characters and the format controls.
#include "core/args.h"
#include "base/char_class.h"
#include "core/handlers.h"
#include "base/partition.h"
#include "devices/format.h"
#include "devices/listings.h"
#include "devices/output.h"
#include "values/eval.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

// One WRITE argument.
void writeArgument(Machine& m) {
  if (m.cc == kClsStar) {
    advance(m);
    int32_t code = evalIntValue(m);
    if (!m.skip) {
      // Only the low byte goes out: 321 writes 65 and -1 writes 255.
      outputChar(m, static_cast<uint8_t>(code & 0xFF));
      // outputChar leaves x alone, so it is counted here, by one for control codes too.
      m.dev[m.io].x += 1;
    }
    return;
  }
  if (formatArgument(m)) return;
  evaluate(m);
  // In skip mode evaluate still runs, but nothing is written.
  if (!m.skip) writeValue(m);
}

}  // namespace

void cmdWrite(Machine& m) {
  postconditional(m);
  openArgs(m);
  if (m.argForm == kArgsNoneEol || m.argForm == kArgsNoneSpaces) {
    if (!m.skip) listLocals(m);
    commandDone(m);
    return;
  }
  // With kArgsSkipIndirect no first argument is taken; control goes straight to the separator
  // check.
  if (m.argForm != kArgsSkipIndirect) writeArgument(m);
  while (!argSeparator(m)) writeArgument(m);
  commandDone(m);
}

}  // namespace tessera
