// What QUIT and GOTO need from FOR: ending the innermost FOR of the line, or
// all of them.
#pragma once

namespace tessera {

struct Machine;

// QUIT inside a FOR body: puts back the text pointer saved when the body
// started, drops the FOR frame and skips the rest of the line.
void quitInnermostFor(Machine& m);
// GOTO: ends every FOR of the current line.
void endAllFors(Machine& m);

}  // namespace tessera
