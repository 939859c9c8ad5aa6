// VIEW: the listings of local variables, global names and files; $VIEW,
// which exists only as a name.
#include "core/args.h"
#include "base/errors.h"
#include "core/handlers.h"
#include "base/partition.h"
#include "devices/listings.h"
#include "values/eval.h"

namespace tessera {

namespace {

// Carries out one VIEW listing by number.
void view(Machine& m, int32_t what) {
  if (what < 0 || what > 255) raise(m, kErrOperand);
  switch (what) {
    case 0:
      listLocalVariables(m, false);
      break;
    case 1:
      listLocalVariables(m, true);
      break;
    case 2:
      listGlobalNames(m);
      break;
    case 3:
      listDriveFiles(m, true);
      break;
    case 4:
      listDriveFiles(m, false);
      break;
    default:
      raise(m, kErrArgument);
  }
}

// One VIEW argument: an integer expression naming the listing.
void viewArgument(Machine& m) {
  int32_t what = evalIntValue(m);
  if (!m.skip) view(m, what);
}

}  // namespace

void cmdView(Machine& m) {
  postconditional(m);
  openArgs(m);
  if (m.argForm == kArgsNoneEol || m.argForm == kArgsNoneSpaces) {
    if (!m.skip) listLocalVariables(m, false);
    commandDone(m);
    return;
  }
  if (m.argForm != kArgsSkipIndirect) viewArgument(m);
  while (!argSeparator(m)) viewArgument(m);
  commandDone(m);
}

void fnView(Machine& m) { raise(m, kErrArgument); }

}  // namespace tessera
