// The name tables of commands, intrinsic functions, special variables and SET
// targets, and the lookups that serve all of them.
#pragma once

#include "core/handlers.h"

namespace tessera {

struct Machine;

// Text pointer on the first letter of a command word: returns its handler
// and leaves the text pointer after the word (after "(" if one follows).
// Error 5 when the word is in no table.
Handler lookupCommand(Machine& m);

// Text pointer after "$": returns the handler of the function (text pointer
// left after the "(") or of the special variable.  Error 5.
Handler lookupDollar(Machine& m);

// While SET parses a target: text pointer after "$"; returns kTargetPiece,
// kTargetError, kTargetX or kTargetY (text pointer after the name, and after
// "(" when one follows).  Error 5.
int lookupSetTarget(Machine& m);

}  // namespace tessera
