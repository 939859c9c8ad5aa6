// The listings of VIEW and argumentless WRITE, written to the current
// device through the output entry, keeping its $X and $Y as WRITE does.
#pragma once

namespace tessera {

struct Machine;

// One line per local variable name: a marker ("*" when the name has
// subscripted nodes, else a space), the name padded to 15 characters with
// the marker, and its unsubscripted value in double quotes if it has one.
// With `nodes`, each subscripted node follows on a line of its own: four
// spaces, its subscripts (strings quoted), a space and its value in quotes.
void listLocalVariables(Machine& m, bool nodes);

// The names of the globals in directory order, in 12-character fields,
// five to a line.
void listGlobalNames(Machine& m);

// The files of the routine drive: routine files as 8-character names, five
// to a line; or all files as name and extension, four to a line separated
// by " : ".
void listDriveFiles(Machine& m, bool routinesOnly);

// The argumentless WRITE listing of local variables.
void listLocals(Machine& m);

}  // namespace tessera
