// Fetching the lines of the current routine for the line interpreter: the
// next line's label scan and the entry of a line placed by DO or GOTO.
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
bool enterPlacedLineAt(Machine& m, uint16_t tp, uint8_t labelLen);
// Releases the pin on the running cached routine (before each prompt).
void releasePinnedRoutine(Machine& m);

}  // namespace tessera
