// What the rest of the interpreter calls on the global file as a whole.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// Writes every changed block back and closes GLOBALS.DAT (HALT, the end of
// the interpreter, ZOPTION); nothing happens when it is not open.  Error 39
// when a block cannot be written: the file then stays open with the blocks
// not written still cached, for the next close to try again.
void globalsClose(Machine& m);

// A checkpoint, when there are changes since the last one: every changed
// block written, the file synced and its journal deleted, so that the file
// on the disk is whole.  Called where the interpreter is about to wait (the
// prompt, READ, HANG); nothing a program sees changes.  A failure is kept
// (later stores raise error 39), not raised.
void globalsCheckpoint(Machine& m);
// Host::waitKey while there are changes since the last checkpoint: when
// no key comes within a tenth of a second, a checkpoint is made and the
// wait goes on for the rest of timeoutMs (< 0: for ever).  A short wait, as
// for piped input that runs a little behind, makes none.
int globalsWaitKey(Machine& m, int64_t timeoutMs);
// At a line end while there are changes: a checkpoint when the last one is
// a second old or more.
void globalsTick(Machine& m);
// True when changes of this run were given up (a failed close): the run
// ends with error 39.
bool globalsChangesLost(const Machine& m);

// The number of free blocks of the global file, opening it first (error 37
// without GLOBALS.DAT); the value of $ZCOUNT.
uint16_t globalsFreeCount(Machine& m);

// Calls `visit` with the name of every global, in the stored order of the
// directory (VIEW 2), opening the file first.  The names of one directory
// block are copied out before they are visited, so `visit` may write output.
void globalsForEachName(Machine& m, void (*visit)(Machine& m, const uint8_t* name, uint8_t len, void* ctx),
                        void* ctx);


}  // namespace tessera
