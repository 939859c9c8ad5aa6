// What the line interpreter needs from the routine subsystem and the
// start-up wait needs from $RANDOM.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// Steps to the next line of the current routine (line-positioned flag
// honoured), scans its label and leaves the text pointer on its first
// command; command status 4 at the end of the routine.
void nextRoutineLine(Machine& m);
// The quick part of that step for a line placed by DO or GOTO whose scan is
// remembered: true when it left the text pointer on the line's first
// command; false when nextRoutineLine must go on (which then steps past a
// remembered line without commands).
bool enterPlacedLine(Machine& m);
// Where the commands of `line` start and how long its label is, when its
// scan is remembered for the present routine texts; false otherwise.
bool rememberedLineBody(Machine& m, uint16_t line, uint16_t& tp, uint8_t& labelLen);
// Enters the placed line as enterPlacedLine does, from a scan remembered
// elsewhere (first command at `tp`, label of `labelLen` characters).
bool enterKnownLine(Machine& m, uint16_t tp, uint8_t labelLen);
// Releases the pin on the running cached routine (before each prompt).
void releasePinnedRoutine(Machine& m);
// A direct-mode line holding a TAB: inserted into the routine being edited.
void insertDirectLine(Machine& m, int count);

// The $RANDOM seed: one step of the wait before the first prompt, and the
// final forcing of its last digit to 1.
void seedTick(Machine& m);
void seedFinish(Machine& m);

// Closes the global file, writing every changed block (HALT, exit).
void globalsClose(Machine& m);

// The argumentless WRITE listing of local variables.
void listLocals(Machine& m);

}  // namespace tessera

namespace tessera {

// Pops an entry reference (label string, offset binary, routine string and
// form byte, as DO and GOTO push them) and makes its line the current line:
// the routine becomes current (loaded if need be), the current label and line
// offset become the target's, and the line-positioned flag is set.  Error 34
// when the label is missing or the offset runs past the end.
void locateTarget(Machine& m);

}  // namespace tessera
