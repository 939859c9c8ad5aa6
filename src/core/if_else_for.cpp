// IF and ELSE: the rest of the line runs or is skipped, through $TEST.
#include "core/args.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "core/handlers.h"
#include "base/partition.h"
#include "engine/decoded.h"
#include "values/eval.h"

namespace tessera {

namespace {

// One IF argument: its truth value (from its decoded form when the decoded
// engine has one) becomes $TEST; false skips the rest of the line.
void ifArgument(Machine& m) {
  bool truth;
  if (!engine::runDecodedIfArgument(m, &truth)) {
    truth = evalTruth(m);
    if (m.skip) return;
  }
  m.test = truth ? kTestTrue : kTestFalse;
  if (!truth) m.skip |= 2;
}

}  // namespace

void cmdIf(Machine& m) {
  openArgs(m);
  if (m.argForm == kArgsNoneEol || m.argForm == kArgsNoneSpaces) {
    // An undefined $TEST, as topLevelReset leaves it, skips nothing, here or in ELSE.
    if (!m.skip && m.test == kTestFalse) m.skip |= 2;
    commandDone(m);
    return;
  }
  if (m.argForm != kArgsSkipIndirect) ifArgument(m);
  while (!argSeparator(m)) ifArgument(m);
  commandDone(m);
}

void cmdElse(Machine& m) {
  openArgs(m);
  if (m.argForm == kArgsPresent || m.argForm == kArgsSkipIndirect) raise(m, kErrSpace);
  // runCommands stops the line on this bit, then zeroes skip so the next line can run.
  if (!m.skip && m.test == kTestTrue) m.skip |= 2;
  commandDone(m);
}

}  // namespace tessera
