// Labels and line lookup in the current routine.
//
// The label of a line is its text up to the first space or TAB; only its
// first 8 characters take part in matching (case matters).  A line
// reference is a label and an offset in lines; the end mark is not a line.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// The record after `line`.
uint16_t nextLine(const Machine& m, uint16_t line);
// Length of the label of the record at `line`; error 0 when the line ends
// before a space or TAB.
uint16_t labelLength(Machine& m, uint16_t line);
// The first line whose label matches the counted name, 0 when none.
uint16_t findLabel(Machine& m, const uint8_t* name);
// The line `steps` records after `line`, 0 when steps is negative or the end
// mark is reached.
uint16_t stepLines(const Machine& m, uint16_t line, int32_t steps);
// label + offset, 0 when not found.
uint16_t resolveLine(Machine& m, const uint8_t* label, int32_t offset);

// Pops a string value as a counted name (at most 8 characters kept).
void popName(Machine& m, uint8_t* out);
// Pops a binary integer.
int32_t popOffset(Machine& m);
// Pops a line reference (label, offset) and resolves it: error 34 when not
// found.
uint16_t popLineReference(Machine& m);

// Pops an entry reference (label string, offset binary, routine string and
// form byte, as DO and GOTO push them) and makes its line the current line:
// the routine becomes current (loaded if need be), the current label and line
// offset become the target's, and the line-positioned flag is set.  Error 34
// when the label is missing or the offset runs past the end.
void locateTarget(Machine& m);

}  // namespace tessera
