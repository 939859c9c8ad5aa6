// Inserting and removing lines of the routine area's routine.  Both are
// refused while a break is in progress (error 44), set the modified flag and
// keep the interpreter's own position (current line, text pointer) on the
// same text when it lies in the routine area.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// The edit pointer as a line of the current routine: its end mark when it
// does not point at a line start there.
uint16_t editPosition(Machine& m);

// Inserts the text of `len` bytes at `src` as a line before the edit
// pointer, which then points after it (errors 44, 0, 42, 28, 33, 10).
void insertLine(Machine& m, uint16_t src, uint16_t len);

// Makes the current routine the routine area's for a removal (errors 44,
// 42, 10); `discardHome` drops the area's own routine instead of caching it.
void prepareRemoval(Machine& m, bool discardHome);
// Removes the lines from `a` up to, not including, `b` (both in the routine
// area); the edit pointer becomes `a`.
void removeLines(Machine& m, uint16_t a, uint16_t b);

// A direct-mode line holding a TAB: inserted into the routine being edited.
void insertDirectLine(Machine& m, int count);

}  // namespace tessera
