// The editing commands ZINSERT, ZREMOVE and ZMOVE, and the insertion of a
// line typed in direct mode.
#include "core/args.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "core/handlers.h"
#include "base/partition.h"
#include "routines/labels.h"
#include "routines/line_edit.h"
#include "routines/ranges.h"
#include "routines/routine_area.h"
#include "values/eval.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

// Runs `one` for each argument; `none` when there is no argument.
template <class F, class G>
void arguments(Machine& m, F one, G none) {
  postconditional(m);
  openArgs(m);
  if (m.argForm == kArgsNoneEol || m.argForm == kArgsNoneSpaces) {
    if (!m.skip) none();
    commandDone(m);
    return;
  }
  if (m.argForm != kArgsSkipIndirect) one();
  while (!argSeparator(m)) one();
  commandDone(m);
}

// string[:lineref]: the edit pointer moves to the line, then the string is
// inserted there.
void insertArgument(Machine& m) {
  evalString(m);
  if (m.cc == kClsColon) {
    advance(m);
    lineReference(m);
    if (!m.skip) m.rt.editPtr = popLineReference(m);
  }
  if (m.skip) return;
  uint8_t len = topLen(m);
  uint16_t start = static_cast<uint16_t>(m.vsp - 2 - len);
  insertLine(m, start, len);
  m.vsp = start;
}

// "*" or a range: those lines are removed.
void removeArgument(Machine& m) {
  uint8_t kind = parseRange(m);
  if (m.skip) return;
  prepareRemoval(m, kind == kRangeEdit);
  uint16_t a, b;
  resolveRange(m, kind, &a, &b);
  if (a != b) removeLines(m, a, b);
}

// Every line of the current routine goes, and its name; nothing is left to
// save.
void removeAll(Machine& m) {
  prepareRemoval(m, false);
  if (m.rt.textStart != m.rt.textEnd) removeLines(m, m.rt.textStart, m.rt.textEnd);
  emptyHome(m);
  m.rt.editPtr = m.routineBuf;
  m.routineModified = false;
}

// ":" (the end) or a line reference.
void moveArgument(Machine& m) {
  if (m.cc == kClsColon) {
    advance(m);
    if (!m.skip) m.rt.editPtr = m.rt.textEnd;
    return;
  }
  lineReference(m);
  if (!m.skip) m.rt.editPtr = popLineReference(m);
}

}  // namespace

void cmdZInsert(Machine& m) {
  requireArgs(m);
  if (m.argForm != kArgsSkipIndirect) insertArgument(m);
  while (!argSeparator(m)) insertArgument(m);
  commandDone(m);
}

void cmdZRemove(Machine& m) {
  arguments(m, [&] { removeArgument(m); }, [&] { removeAll(m); });
}

void cmdZMove(Machine& m) {
  arguments(m, [&] { moveArgument(m); }, [&] { m.rt.editPtr = m.rt.textStart; });
}

// A line typed in direct mode that holds a TAB: it goes into the routine
// before the edit pointer.  It is the current line for an error report.
void insertDirectLine(Machine& m, int count) {
  m.curLine = kConsoleLine;
  m.tp = kConsoleLine;
  rescan(m);
  insertLine(m, kConsoleLine, static_cast<uint16_t>(count));
}

}  // namespace tessera
