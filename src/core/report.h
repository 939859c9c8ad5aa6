// Reporting errors, taking the error trap, aborting, and entering a break.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// Writes the error report: the line with its caret, the message from
// ERRORS.DAT (or "ERR: " and the number), the XECUTE and indirection levels
// and the routine location.
void reportError(Machine& m, int code);

// Transfers to the entry reference in $ZERROR: builds the GOTO line in the
// console line buffer and the new $ZERROR value; the failing command's level
// goes on with that line.  `mark` is that command's value-stack mark.
void takeTrap(Machine& m, int code, uint16_t mark);

// Abandons everything and returns to direct mode without a message.
void abortToDirect(Machine& m);

// Enters a break after the current command (bit 0 of the break request).
void enterBreak(Machine& m);
// Ctrl-C between commands outside direct mode: the break of an argumentless
// BREAK at this point.
void breakFromKeyboard(Machine& m);

}  // namespace tessera
