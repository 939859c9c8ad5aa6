// Parsing and resolving line ranges.
#include "routines/ranges.h"

#include "core/args.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "base/partition.h"
#include "routines/labels.h"
#include "routines/line_edit.h"

namespace tessera {

// Parsing leaves the references on the value stack and returns a kind; resolveRange must be given
// that same kind, which alone tells it how many references to pop.
uint8_t parseRange(Machine& m) {
  if (m.cc == kClsStar) {
    advance(m);
    return kRangeEdit;
  }
  lineReference(m);
  if (m.cc != kClsColon) return kRangeOne;
  advance(m);
  if (m.cc == kClsSpace || m.cc == kClsEnd) return kRangeToEnd;
  lineReference(m);
  return kRangePair;
}

void resolveRange(Machine& m, uint8_t kind, uint16_t* a, uint16_t* b) {
  if (kind == kRangeEdit) {
    *a = editPosition(m);
    *b = *a == m.rt.textEnd ? *a : nextLine(m, *a);
    return;
  }
  uint16_t last = 0;
  // The second reference was pushed last, so it comes off first.
  if (kind == kRangePair) last = popLineReference(m);
  *a = popLineReference(m);
  if (kind == kRangeToEnd) {
    *b = m.rt.textEnd;
    return;
  }
  if (kind == kRangeOne) last = *a;
  // Equal ends pass, so r1:r1 gives just that line.
  if (last < *a) raise(m, kErrLabel);
  *b = nextLine(m, last);
}

}  // namespace tessera
